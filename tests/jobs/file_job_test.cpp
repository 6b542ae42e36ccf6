#include <gtest/gtest.h>

#include <algorithm>
#include <set>

#include "platform/faults.h"
#include "tests/jobs/job_fixture.h"

namespace {

using FileJobTest = JobTest;

TEST_F(FileJobTest, EmptyFileIsRefusedAndStaysEmpty) {
    const std::string path = files.File("empty");
    WriteText(path, "");
    jobs.EncryptOneFile(path, TEST_PASSWORD);
    EXPECT_EQ(view.Failure(), std::vector<std::string>{path + " -- 空文件"});
    EXPECT_TRUE(view.Success().empty());
    EXPECT_EQ(ReadBytes(path).size(), 0u);
}

TEST_F(FileJobTest, PlainFileStartingWithADateIsTakenForEncrypted) {
    const std::string path = files.File("log.txt");
    const Bytes content = BytesOf("2014-09-03 12:34:56 started\r\n");
    WriteBytes(path, content);

    jobs.EncryptOneFile(path, TEST_PASSWORD);
    jobs.DecryptOneFile(path, TEST_PASSWORD);

    EXPECT_EQ(view.Failure(), (std::vector<std::string>{path + " -- 已经加密", path + " --- 密码不对!"}));
    EXPECT_EQ(ReadBytes(path), content);
}

TEST_F(FileJobTest, DecryptingAPlainFileCountsAsSuccessAndChangesNothing) {
    const std::string path = files.File("plain.txt");
    const Bytes content = BytesOf("hello, plain file");
    WriteBytes(path, content);
    jobs.DecryptOneFile(path, TEST_PASSWORD);
    EXPECT_EQ(view.Success(), std::vector<std::string>{path + " -- 未加密"});
    EXPECT_EQ(jobs.m_nSuccessCount, 1);
    EXPECT_EQ(view.Status(), "正在加密：1");
    EXPECT_EQ(ReadBytes(path), content);
}

TEST_F(FileJobTest, SmallFilesRoundTripAcrossChunkBoundaries) {
    const size_t lengths[] = {1, 15, 16, 17, 179183, 179184, 179199, 179200, 179201, 2 * 179200 + 5};
    for (size_t length : lengths) {
        SCOPED_TRACE(length);
        const std::string path = files.File("file" + std::to_string(length));
        const Bytes plain = RandomBytes(length, static_cast<uint32_t>(length));
        WriteBytes(path, plain);
        const platform::FileTimes times = AgeFileTimes(path, 7200);
        ASSERT_TRUE(times.valid);

        jobs.EncryptOneFile(path, TEST_PASSWORD);
        ASSERT_EQ(view.Success().back(), path + " -- 加密成功");
        ExpectCreationTimeHandedBack(times);
        EXPECT_EQ(platform::FileLength(path), static_cast<int64_t>(25 + length + 16 - length % 16 + 32 -
                                                                   (length % 179200 == 0 ? 16 : 0)));
        const platform::FileTimes sealedTimes = platform::ReadFileTimes(path);
        jobs.DecryptOneFile(path, TEST_PASSWORD);
        ASSERT_EQ(view.Success().back(), path + " -- 解密成功!");
        ExpectCreationTimeHandedBack(sealedTimes);

        // Times first: reading the bytes may move the last access.
        const platform::FileTimes after = platform::ReadFileTimes(path);
        EXPECT_EQ(ReadBytes(path), plain);
        EXPECT_EQ(after.lastWrite, times.lastWrite);
        EXPECT_EQ(after.lastAccess, times.lastAccess);
        // Only where the platform keeps a creation time of its own (not Wine on a Linux disk).
        if (platform::KeepsCreationTime(path)) {
            EXPECT_EQ(after.creation, times.creation);
        }
        ExpectNoTemporaryFiles(path);
    }
    EXPECT_TRUE(view.Failure().empty());
}

// The times a job puts back are the ones it found, not those its own probes left: with the
// last access before the last write, the first read of the file moves it.
TEST_F(FileJobTest, FailedSealPutsBackTheTimesTheJobFound) {
    const std::string path = files.File("kept");
    WriteText(path, "times of a file whose seal fails");
    platform::FileTimes times = platform::ReadFileTimes(path);
    times.lastWrite -= 3600ull * 10000000ull;
    times.lastAccess = times.lastWrite - 3600ull * 10000000ull;
    ASSERT_TRUE(platform::WriteFileTimes(path, times));
    times = platform::ReadFileTimes(path);

    platform::faults::Arm(platform::faults::Op::Rename, 1);
    jobs.EncryptOneFile(path, TEST_PASSWORD);
    platform::faults::Disarm();

    EXPECT_EQ(view.Failure(), std::vector<std::string>{path + " -- 加密失败"});
    const platform::FileTimes after = platform::ReadFileTimes(path);
    EXPECT_EQ(after.lastAccess, times.lastAccess);
    EXPECT_EQ(after.lastWrite, times.lastWrite);
    ExpectNoTemporaryFiles(path);
}

// Whole chunks ending in sixteen 0x10 bytes would unseal one block short: refused, and the
// line says why. The same length ending otherwise, or one byte longer, is sealed.
TEST_F(FileJobTest, AFileEndingLikePaddingIsRefusedWithItsReason) {
    const struct {
        const char* name;
        size_t length;
        uint8_t lastByte;
        bool refused;
    } cases[] = {
        {"one chunk, sixteen 0x10", 179200, 0x10, true},
        {"two chunks, sixteen 0x10", 2 * 179200, 0x10, true},
        {"one chunk, sixteen 0x11", 179200, 0x11, false},
        {"a byte past a chunk", 179201, 0x10, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = files.File(c.name);
        Bytes plain = TextBytes(c.length, 4);
        std::fill(plain.end() - 16, plain.end(), c.lastByte);
        WriteBytes(path, plain);
        jobs.BeginBatch();
        jobs.EncryptOneFile(path, TEST_PASSWORD);
        if (c.refused) {
            EXPECT_EQ(view.Failure(), std::vector<std::string>{path + " -- 加密失败，文件末尾的 16 个字节都是 0x10，解密时无法与填充区分"});
            EXPECT_EQ(ReadBytes(path), plain);
        } else {
            EXPECT_EQ(view.Success(), std::vector<std::string>{path + " -- 加密成功"});
        }
        ExpectNoTemporaryFiles(path);
    }
}

struct RecordsSeen {
    std::string privateFolder;
    std::vector<std::string> records;  // own names at each swap
    std::vector<std::string> firstLines;
};

// At every swap of a temporary file with its file, the records in the private folder.
void LookAtRecords(void* context) {
    auto* seen = static_cast<RecordsSeen*>(context);
    for (const std::string& name : OwnFilesIn(seen->privateFolder)) {
        if (!platform::IsOwnName(name, TEMP_RECORD_KIND)) continue;
        seen->records.push_back(name);
        const std::string text = ReadText(platform::JoinPath(seen->privateFolder, name));
        seen->firstLines.push_back(text.substr(0, text.find('\n')));
    }
    platform::faults::Hook(platform::faults::Op::Rename, 1, LookAtRecords, context);
}

// The files of one walk share one record of their temporary files, rewritten for each and
// holding nothing between them; it goes when the walk returns.
TEST_F(FileJobTest, AWalkRewritesOneRecordOfItsTemporaryFilesAndLeavesNone) {
    const std::string folder = files.MakeFolder("small");
    for (const char* name : {"a.txt", "b.txt", "c.txt"}) WriteText(platform::JoinPath(folder, name), name);
    RecordsSeen seen{privateFolder.Path(), {}, {}};
    platform::faults::Hook(platform::faults::Op::Rename, 1, LookAtRecords, &seen);
    jobs.BeginBatch();
    jobs.RunPaths({folder}, WALK_ENCRYPT, TEST_PASSWORD);
    platform::faults::Disarm();

    ASSERT_EQ(view.Success().size(), 3u);
    // At every rename of the walk (one per file, or two where the system swaps no names), one record.
    ASSERT_GE(seen.records.size(), 3u);
    EXPECT_EQ(std::set<std::string>(seen.records.begin(), seen.records.end()).size(), 1u);
    // Each time it names the temporary file of that file, whatever the one before left.
    for (const std::string& line : seen.firstLines)
        EXPECT_TRUE(CFileCipher::IsTemporaryName(line.substr(platform::LastSeparator(line) + 1))) << line;
    EXPECT_EQ(std::set<std::string>(seen.firstLines.begin(), seen.firstLines.end()).size(), 3u);
    EXPECT_EQ(OwnFilesIn(privateFolder.Path()), std::vector<std::string>());
}

TEST_F(FileJobTest, EncryptingTwiceIsRefusedTheSecondTime) {
    const std::string path = files.File("twice");
    WriteText(path, "encrypt me twice");
    jobs.EncryptOneFile(path, TEST_PASSWORD);
    const Bytes once = ReadBytes(path);
    jobs.EncryptOneFile(path, TEST_PASSWORD);
    EXPECT_EQ(view.Failure(), std::vector<std::string>{path + " -- 已经加密"});
    EXPECT_EQ(ReadBytes(path), once);
}

TEST_F(FileJobTest, WrongPasswordLeavesTheContainerAsItIs) {
    const std::string path = files.File("locked");
    WriteText(path, "the content");
    jobs.EncryptOneFile(path, TEST_PASSWORD);
    const Bytes sealed = ReadBytes(path);
    for (const char* wrong : {"Secret", "secret ", "other"}) {
        jobs.DecryptOneFile(path, wrong);
        EXPECT_EQ(view.Failure().back(), path + " --- 密码不对!") << wrong;
        EXPECT_EQ(ReadBytes(path), sealed) << wrong;
    }
}

TEST_F(FileJobTest, EmptyPasswordUsesTheDefaultPassword) {
    const std::string path = files.File("defaulted");
    WriteText(path, "the content");
    jobs.EncryptOneFile(path, "");
    jobs.DecryptOneFile(path, TEST_PASSWORD);
    EXPECT_EQ(view.Failure().back(), path + " --- 密码不对!");
    jobs.DecryptOneFile(path, TEST_DEFAULT_PASSWORD);
    EXPECT_EQ(view.Success().back(), path + " -- 解密成功!");
    EXPECT_EQ(ReadBytes(path), BytesOf("the content"));
}

TEST_F(FileJobTest, FailedUnsealKeepsTheFileWithItsTag) {
    const std::string path = files.File("mismatch");
    WriteText(path, "signature will not match");
    jobs.EncryptOneFile(path, TEST_PASSWORD);
    // A header byte of 10 makes the signature text longer than 19 digits: code 9.
    Bytes sealed = ReadBytes(path);
    sealed[3] = 10;
    WriteBytes(path, sealed);

    jobs.DecryptOneFile(path, TEST_PASSWORD);

    EXPECT_EQ(view.Failure(), std::vector<std::string>{path + " -- User Signature Mismatch!         "});
    EXPECT_EQ(ReadBytes(path), sealed);
    ExpectNoTemporaryFiles(path);
}

TEST_F(FileJobTest, DamagedContainerIsRefusedWithAReason) {
    const std::string path = files.File("damaged");
    WriteBytes(path, TextBytes(2000, 7));
    jobs.EncryptOneFile(path, TEST_PASSWORD);
    // The last byte of the body: its padding no longer reads as padding.
    Bytes sealed = ReadBytes(path);
    sealed[sealed.size() - TAG_LENGTH - 1] ^= 0x5A;
    WriteBytes(path, sealed);

    jobs.DecryptOneFile(path, TEST_PASSWORD);

    EXPECT_EQ(view.Failure(), std::vector<std::string>{path + " -- Read/Write Error     "});
    EXPECT_EQ(ReadBytes(path), sealed);
    ExpectNoTemporaryFiles(path);
}

TEST_F(FileJobTest, ReadOnlyContainerIsNotDecryptedAndNotChanged) {
    const std::string path = files.File("readonly");
    WriteText(path, "keep me sealed");
    jobs.EncryptOneFile(path, TEST_PASSWORD);
    const Bytes sealed = ReadBytes(path);
    ASSERT_TRUE(platform::SetReadOnly(path));

    jobs.DecryptOneFile(path, TEST_PASSWORD);

    EXPECT_EQ(view.Failure(), std::vector<std::string>{path + SUFFIX_NOT_WRITABLE});
    EXPECT_EQ(ReadBytes(path), sealed);
    EXPECT_TRUE(platform::IsReadOnly(path));
}

TEST_F(FileJobTest, ReadOnlySmallFileIsEncryptedAndNoLongerReadOnly) {
    const std::string path = files.File("readonly");
    WriteText(path, "protected but encrypted");
    ASSERT_TRUE(platform::SetReadOnly(path));
    jobs.EncryptOneFile(path, TEST_PASSWORD);
    EXPECT_EQ(view.Success(), std::vector<std::string>{path + " -- 加密成功"});
    EXPECT_FALSE(platform::IsReadOnly(path));
}

TEST_F(FileJobTest, ShortFileTakenForEncryptedNeverMatchesATag) {
    const std::string path = files.File("digits");
    WriteText(path, "1234567890123456789");   // 19 bytes: passes the probe, too short for a tag
    jobs.DecryptOneFile(path, TEST_PASSWORD);
    EXPECT_EQ(view.Failure(), std::vector<std::string>{path + " --- 密码不对!"});
}

}  // namespace
