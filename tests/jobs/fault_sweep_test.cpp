// Every platform call a job makes fails in turn; the file must end as it began or as the
// complete result, with one line and no temporary file left.
#include <gtest/gtest.h>

#include "platform/faults.h"
#include "tests/jobs/job_fixture.h"

namespace {

using platform::faults::Op;

const Op SWEPT_OPS[] = {Op::Open, Op::Read, Op::Write, Op::Flush, Op::Rename,
                        Op::Remove, Op::Copy, Op::SetAttributes, Op::SetTimes};

class FaultSweepTest : public JobTest {
protected:
    ~FaultSweepTest() override { platform::faults::Disarm(); }

    // Calls of op that one clean run of the job makes.
    template <typename Job>
    int CountCalls(Op op, Job job) {
        platform::faults::Arm(op, 0);
        job();
        const int calls = platform::faults::Calls(op);
        platform::faults::Disarm();
        return calls;
    }

    size_t LineCount() const { return view.Success().size() + view.Failure().size(); }
};

TEST_F(FaultSweepTest, EncryptionEndsWithTheOldFileOrAGoodContainer) {
    const std::string path = files.File("plain.bin");
    const Bytes plain = RandomBytes(200000, 7);
    int faults = 0;
    bool refusedAsHeld = false;
    for (Op op : SWEPT_OPS) {
        WriteBytes(path, plain);
        const int calls = CountCalls(op, [&] { jobs.EncryptOneFile(path, TEST_PASSWORD); });
        for (int nth = 1; nth <= calls; ++nth) {
            SCOPED_TRACE(testing::Message() << "op " << static_cast<int>(op) << " call " << nth);
            ++faults;
            WriteBytes(path, plain);
            jobs.BeginBatch();
            platform::faults::Arm(op, nth);
            jobs.EncryptOneFile(path, TEST_PASSWORD);
            platform::faults::Disarm();

            ExpectNoTemporaryFiles(path);
            if (jobs.BatchStopped()) {
                EXPECT_EQ(LineCount(), 0u);
                EXPECT_EQ(ReadBytes(path), plain);
                continue;
            }
            ASSERT_EQ(LineCount(), 1u);
            refusedAsHeld |= !view.Failure().empty() && view.Failure()[0] == path + SUFFIX_NOT_WRITABLE;
            if (!view.Success().empty()) {
                EXPECT_EQ(view.Success()[0], path + " -- 加密成功");
                jobs.DecryptOneFile(path, TEST_PASSWORD);
                EXPECT_EQ(view.Success().back(), path + " -- 解密成功!");
            }
            EXPECT_EQ(ReadBytes(path), plain);
        }
    }
    EXPECT_GT(faults, 10);
    // A file that will not open for writing (held by another program) is named as such.
    EXPECT_TRUE(refusedAsHeld);
}

TEST_F(FaultSweepTest, DecryptionEndsWithTheContainerOrThePlainFile) {
    const std::string path = files.File("sealed.bin");
    const Bytes plain = RandomBytes(200000, 8);
    WriteBytes(path, plain);
    jobs.EncryptOneFile(path, TEST_PASSWORD);
    const Bytes sealed = ReadBytes(path);
    ASSERT_NE(sealed, plain);
    int faults = 0;
    bool refusedAsHeld = false;
    for (Op op : SWEPT_OPS) {
        WriteBytes(path, sealed);
        const int calls = CountCalls(op, [&] { jobs.DecryptOneFile(path, TEST_PASSWORD); });
        for (int nth = 1; nth <= calls; ++nth) {
            SCOPED_TRACE(testing::Message() << "op " << static_cast<int>(op) << " call " << nth);
            ++faults;
            WriteBytes(path, sealed);
            jobs.BeginBatch();
            platform::faults::Arm(op, nth);
            jobs.DecryptOneFile(path, TEST_PASSWORD);
            platform::faults::Disarm();

            ExpectNoTemporaryFiles(path);
            ASSERT_EQ(LineCount(), 1u);
            const bool decrypted = !view.Success().empty() && view.Success()[0] == path + " -- 解密成功!";
            refusedAsHeld |= !view.Failure().empty() && view.Failure()[0] == path + SUFFIX_NOT_WRITABLE;
            EXPECT_EQ(ReadBytes(path), decrypted ? plain : sealed);
            // Whatever failed, the tag is still there and a later job decrypts the file.
            if (!decrypted) {
                jobs.DecryptOneFile(path, TEST_PASSWORD);
                EXPECT_EQ(ReadBytes(path), plain);
            }
        }
    }
    // The seam reached the job: a sweep over nothing would prove nothing.
    EXPECT_GT(faults, 10);
    EXPECT_TRUE(refusedAsHeld);
}

}  // namespace
