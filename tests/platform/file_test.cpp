/*
 * Drives platform::File through its open modes, positioning, truncation, moves and closed state,
 * mostly checking the result a second way, by reading the file back by path. Create empties the
 * file, Append writes at the end, Update changes bytes in place, and Read and Update need a file
 * that exists. Reads and writes share one position, which several tests rely on when they read
 * straight after writing.
 */
#include "platform/file.h"

#include <gtest/gtest.h>

#include "platform/fs.h"
#include "tests/support/test_files.h"

using platform::File;
using platform::OpenMode;

namespace {

// Makes a single Read of at most max bytes from the current position and cuts the string to what
// arrived. A result of -1 fails the test and yields an empty string, so the resize never sees a
// negative size.
std::string ReadAll(File& file, size_t max = 64) {
    std::string text(max, '\0');
    const int64_t got = file.Read(&text[0], max);
    EXPECT_GE(got, 0);
    text.resize(got < 0 ? 0 : static_cast<size_t>(got));
    return text;
}

}  // namespace

TEST(File, CreateTruncatesAnExistingFileAndReadStopsAtTheEnd) {
    ScratchDir dir;
    const std::string path = dir.File("data");
    WriteText(path, "a much longer old content");
    {
        File file;
        ASSERT_TRUE(file.Open(path, OpenMode::Create));
        ASSERT_TRUE(file.Write("new", 3));
        EXPECT_TRUE(file.Close());
        EXPECT_FALSE(file.IsOpen());
    }
    File file;
    ASSERT_TRUE(file.Open(path, OpenMode::Read));
    EXPECT_EQ(file.Size(), 3);
    EXPECT_EQ(ReadAll(file), "new");
    // The position is now at the end, where a read gives 0 bytes rather than an error.
    EXPECT_EQ(ReadAll(file), "");
}

TEST(File, AppendWritesAtTheEndWhateverThePosition) {
    ScratchDir dir;
    const std::string path = dir.File("log");
    {
        File created;
        ASSERT_TRUE(created.Open(path, OpenMode::Append)) << "Append creates a missing file";
        ASSERT_TRUE(created.Write("one", 3));
    }
    File file;
    ASSERT_TRUE(file.Open(path, OpenMode::Append));
    // The seek succeeds but must not steer the write: the result is "onetwo", not "two".
    ASSERT_TRUE(file.Seek(0));
    ASSERT_TRUE(file.Write("two", 3));
    ASSERT_TRUE(file.Close());
    EXPECT_EQ(ReadBytes(path), BytesOf("onetwo"));
}

TEST(File, UpdateOverwritesInPlaceWithoutTruncating) {
    ScratchDir dir;
    const std::string path = dir.File("data");
    WriteText(path, "0123456789");
    File file;
    ASSERT_TRUE(file.Open(path, OpenMode::Update));
    ASSERT_TRUE(file.Seek(3));
    ASSERT_TRUE(file.Write("abc", 3));
    EXPECT_EQ(file.Tell(), 6);
    // Reading goes on from position 6, where the write stopped, so the three new bytes are not
    // seen.
    EXPECT_EQ(ReadAll(file), "6789");
    ASSERT_TRUE(file.Seek(0));
    // The limit of 4 takes "012" and the first overwritten byte.
    EXPECT_EQ(ReadAll(file, 4), "012a");
    ASSERT_TRUE(file.Close());
    EXPECT_EQ(ReadBytes(path), BytesOf("012abc6789"));
}

TEST(File, ReadAndUpdateNeedAnExistingFile) {
    ScratchDir dir;
    const std::string path = dir.File("missing");
    for (OpenMode mode : {OpenMode::Read, OpenMode::Update}) {
        File file;
        EXPECT_FALSE(file.Open(path, mode));
        EXPECT_FALSE(file.IsOpen());
    }
    EXPECT_FALSE(platform::FileExists(path)) << "a failed open must not create the file";
    File folder;
    EXPECT_FALSE(folder.Open(dir.Path(), OpenMode::Read)) << "a folder is no file";
}

TEST(File, TruncateSetsTheLengthAndKeepsThePosition) {
    ScratchDir dir;
    const std::string path = dir.File("data");
    WriteText(path, "0123456789");
    File file;
    ASSERT_TRUE(file.Open(path, OpenMode::Update));
    ASSERT_TRUE(file.Seek(2));
    ASSERT_TRUE(file.Truncate(4));
    EXPECT_EQ(file.Size(), 4);
    EXPECT_EQ(file.Tell(), 2);
    // The position is still 2 and the length now 4, so two bytes remain.
    EXPECT_EQ(ReadAll(file), "23");
    ASSERT_TRUE(file.Truncate(6));
    EXPECT_EQ(file.Size(), 6);
    // Negative lengths and positions are refused, and the final content shows that the refused
    // Truncate changed nothing.
    EXPECT_FALSE(file.Truncate(-1));
    EXPECT_FALSE(file.Seek(-1));
    ASSERT_TRUE(file.Close());
    // Growing from 4 to 6 fills with zeros; the "45" cut off earlier does not come back.
    EXPECT_EQ(ReadBytes(path), (Bytes{'0', '1', '2', '3', 0, 0}));
}

// A sparse file keeps this cheap: only the bytes written take room.
TEST(File, PositionsAndLengthsBeyondFourGigabytes) {
    ScratchDir dir;
    const std::string path = dir.File("big");
    // This is 4294979641; cut to 32 bits it would be 12345, so a narrowed offset anywhere shows up
    // in Tell, Size or FileLength.
    const int64_t far = (int64_t{1} << 32) + 12345;
    File file;
    ASSERT_TRUE(file.Open(path, OpenMode::Create));
    ASSERT_TRUE(file.Seek(far));
    EXPECT_EQ(file.Tell(), far);
    ASSERT_TRUE(file.Write("end", 3));
    EXPECT_EQ(file.Tell(), far + 3);
    EXPECT_EQ(file.Size(), far + 3);
    ASSERT_TRUE(file.SeekEnd());
    EXPECT_EQ(file.Tell(), far + 3);
    ASSERT_TRUE(file.Close());
    EXPECT_EQ(platform::FileLength(path), far + 3);

    ASSERT_TRUE(file.Open(path, OpenMode::Read));
    // One byte past far skips the "e", which proves that the seek is exact and not just near the
    // end.
    ASSERT_TRUE(file.Seek(far + 1));
    EXPECT_EQ(ReadAll(file), "nd");
}

TEST(File, MovesHandOverTheHandle) {
    ScratchDir dir;
    const std::string path = dir.File("data");
    WriteText(path, "moved");
    File first;
    ASSERT_TRUE(first.Open(path, OpenMode::Read));
    File second(std::move(first));
    EXPECT_FALSE(first.IsOpen());
    ASSERT_TRUE(second.IsOpen());
    File third;
    ASSERT_TRUE(third.Open(path, OpenMode::Read));
    // The target is already open here, so the assignment has to replace a live handle and not only
    // fill an empty one.
    third = std::move(second);
    EXPECT_FALSE(second.IsOpen());
    EXPECT_EQ(ReadAll(third), "moved");
    EXPECT_TRUE(first.Close()) << "closing a closed file is no error";
}

TEST(File, AClosedFileRefusesEveryOperation) {
    File file;
    char byte = 0;
    // Calls that return a count or position report failure as -1, because 0 is a valid answer for
    // them; the others return false.
    EXPECT_EQ(file.Read(&byte, 1), -1);
    EXPECT_FALSE(file.Write(&byte, 1));
    EXPECT_FALSE(file.Seek(0));
    EXPECT_FALSE(file.SeekEnd());
    EXPECT_EQ(file.Tell(), -1);
    EXPECT_EQ(file.Size(), -1);
    EXPECT_FALSE(file.Truncate(0));
    EXPECT_FALSE(file.Flush());
}
