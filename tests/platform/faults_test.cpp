/*
 * Arms faults on chosen file operations and checks that the chosen call fails, that calls are
 * counted, and that the files are left as expected. Arm picks an operation and which call of it is
 * to fail, Calls reports how many were made, and Disarm clears both. Each test works on a file of
 * 100 reproducible bytes that SetUp writes before any fault is armed.
 */
#include "platform/faults.h"

#include <gtest/gtest.h>

#include <functional>

#include "platform/file.h"
#include "platform/fs.h"
#include "platform/system.h"
#include "tests/support/test_files.h"

using platform::File;
using platform::OpenMode;
namespace faults = platform::faults;

namespace {

class Faults : public ::testing::Test {
protected:
    void SetUp() override { WriteBytes(path, RandomBytes(100, 3)); }
    // The armed fault is not held in the fixture, so without this it could reach into the next
    // test, even after a failed assertion.
    void TearDown() override { faults::Disarm(); }

    ScratchDir dir;
    // Initialised from dir, so dir must stay declared before it.
    const std::string path = dir.File("file");
};

}  // namespace

TEST_F(Faults, OnlyTheNthCallFailsAndCallsAreCounted) {
    faults::Arm(faults::Op::Open, 2);
    File file;
    EXPECT_TRUE(file.Open(path, OpenMode::Read));
    EXPECT_FALSE(file.Open(path, OpenMode::Read));
    EXPECT_NE(platform::LastErrorCode(), 0u);
    EXPECT_FALSE(platform::ErrorText(platform::LastErrorCode()).empty());
    EXPECT_TRUE(file.Open(path, OpenMode::Read));
    // The refused second call counts too, which makes three.
    EXPECT_EQ(faults::Calls(faults::Op::Open), 3);
    EXPECT_EQ(faults::Calls(faults::Op::Read), 0);
}

TEST_F(Faults, ShortReadGivesAboutHalfAndTheRestFollows) {
    Bytes buffer(100);
    File file;
    ASSERT_TRUE(file.Open(path, OpenMode::Read));
    faults::Arm(faults::Op::Read, 1, faults::Kind::Short);
    const int64_t first = file.Read(buffer.data(), 100);
    EXPECT_GT(first, 0);
    EXPECT_LT(first, 100);
    // Asks for 100 again, but the file has only the rest left: if the first read gave 50, this one
    // returns 50 and ends exactly at the end of the buffer.
    EXPECT_EQ(file.Read(buffer.data() + first, 100), 100 - first);
    EXPECT_EQ(buffer, RandomBytes(100, 3));
}

TEST_F(Faults, ShortWriteWritesPartAndFails) {
    const Bytes content = RandomBytes(1000, 4);
    {
        // The inner scope destroys the file object before the length is measured by path.
        File file;
        ASSERT_TRUE(file.Open(path, OpenMode::Create));
        faults::Arm(faults::Op::Write, 1, faults::Kind::Short);
        EXPECT_FALSE(file.Write(content.data(), content.size()));
    }
    const int64_t written = platform::FileLength(path);
    EXPECT_GT(written, 0);
    EXPECT_LT(written, 1000);
}

TEST_F(Faults, DisarmRestoresNormalCallsAndResetsCounts) {
    faults::Arm(faults::Op::Write, 1);
    faults::Disarm();
    File file;
    ASSERT_TRUE(file.Open(path, OpenMode::Create));
    EXPECT_TRUE(file.Write("ok", 2));
    // Counting goes on with no fault armed, so the successful write is seen; the next Disarm takes
    // the count back to zero.
    EXPECT_EQ(faults::Calls(faults::Op::Write), 1);
    faults::Disarm();
    EXPECT_EQ(faults::Calls(faults::Op::Write), 0);
}

// Each operation refuses as the system would and leaves the files as they were.
TEST_F(Faults, EveryOperationHonoursItsFault) {
    const std::string other = dir.File("other");
    WriteText(other, "other");
    File reader;
    // The reader and writer are opened before any fault is armed, so that in the table only the
    // operation under test can fail.
    ASSERT_TRUE(reader.Open(path, OpenMode::Read));
    File writer;
    ASSERT_TRUE(writer.Open(dir.File("written"), OpenMode::Create));
    const platform::FileTimes times = platform::ReadFileTimes(path);
    char byte;

    // Each call is reduced to true for success, so that one loop can expect false from all of
    // them; Read reports failure as a negative count and needs the comparison.
    struct Case {
        const char* name;
        faults::Op op;
        std::function<bool()> call;
    } cases[] = {
        {"read", faults::Op::Read, [&] { return reader.Read(&byte, 1) >= 0; }},
        {"write", faults::Op::Write, [&] { return writer.Write("x", 1); }},
        {"flush", faults::Op::Flush, [&] { return writer.Flush(); }},
        {"rename", faults::Op::Rename, [&] { return platform::RenameOver(other, path); }},
        {"remove", faults::Op::Remove, [&] { return platform::RemoveFile(other); }},
        {"copy", faults::Op::Copy, [&] { return platform::CopyFileOver(other, path); }},
        {"set read-only", faults::Op::SetAttributes, [&] { return platform::SetReadOnly(path); }},
        {"clear read-only", faults::Op::SetAttributes, [&] { return platform::ClearReadOnly(path); }},
        {"set times", faults::Op::SetTimes, [&] { return platform::WriteFileTimes(path, times); }},
    };
    for (const Case& c : cases) {
        // Arming also starts the count afresh: SetAttributes appears in two cases running, yet
        // each expects exactly one call.
        faults::Arm(c.op, 1);
        EXPECT_FALSE(c.call()) << c.name;
        EXPECT_NE(platform::LastErrorCode(), 0u) << c.name;
        EXPECT_EQ(faults::Calls(c.op), 1) << c.name;
    }
    faults::Disarm();
    // Rename and copy both aimed at path, so its unchanged bytes show that neither replaced it;
    // other still existing shows that rename and remove did nothing.
    EXPECT_EQ(ReadBytes(path), RandomBytes(100, 3));
    EXPECT_EQ(ReadBytes(other), Bytes({'o', 't', 'h', 'e', 'r'}));
    EXPECT_FALSE(platform::IsReadOnly(path));
    EXPECT_EQ(platform::FileLength(dir.File("written")), 0);
}
