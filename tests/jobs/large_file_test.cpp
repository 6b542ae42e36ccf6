// File jobs on files at and around the large-file size.
#include <gtest/gtest.h>

#include <algorithm>

#include "tests/jobs/job_fixture.h"

namespace {

// Made once per binary: compressible text and incompressible noise, one large size each.
const Bytes& LargeText() {
    static const Bytes text = TextBytes(LARGE_FILE_SIZE, 21);
    return text;
}

const Bytes& LargeNoise() {
    static const Bytes noise = RandomBytes(LARGE_FILE_SIZE, 22);
    return noise;
}

bool SameBytes(const Bytes& a, const Bytes& b) { return a.size() == b.size() && a == b; }

using LargeFileTest = JobTest;

TEST_F(LargeFileTest, OneByteBelowTheLargeSizeIsSealedWhole) {
    const std::string path = files.File("below");
    const Bytes plain(LargeText().begin(), LargeText().end() - 1);
    WriteBytes(path, plain);

    jobs.EncryptOneFile(path, TEST_PASSWORD);
    ASSERT_EQ(view.Success(), std::vector<std::string>{path + " -- 加密成功"});
    EXPECT_EQ(platform::FileLength(path), 30485817);

    // Now large but without the marker: decrypted as a container judged by its last bytes.
    jobs.DecryptOneFile(path, TEST_PASSWORD);
    EXPECT_EQ(view.Success().back(), path + " -- 解密成功!");
    EXPECT_TRUE(SameBytes(ReadBytes(path), plain));
    ExpectNoTemporaryFiles(path);
}

TEST_F(LargeFileTest, LargeFileIsHeadEncryptedInPlaceAndRestoredWithItsTimes) {
    const std::string path = files.File("large");
    WriteBytes(path, LargeText());
    const platform::FileTimes times = AgeFileTimes(path, 86400, 2 * 86400);
    ASSERT_TRUE(times.valid);

    jobs.EncryptOneFile(path, TEST_PASSWORD);
    ASSERT_EQ(view.Success(), std::vector<std::string>{path + " -- 加密成功"});
    ExpectCreationTimeHandedBack(times);
    const platform::FileTimes encryptedTimes = platform::ReadFileTimes(path);
    EXPECT_EQ(encryptedTimes.lastWrite, times.lastWrite);
    EXPECT_EQ(encryptedTimes.lastAccess, times.lastAccess);
    const Bytes encrypted = ReadBytes(path);
    ASSERT_EQ(encrypted.size(), static_cast<size_t>(LARGE_FILE_SIZE));
    EXPECT_EQ(std::string(&encrypted[HEAD_MARKER_OFFSET], &encrypted[HEAD_MARKER_OFFSET] + 8), "00110011");
    EXPECT_TRUE(std::equal(encrypted.begin() + HEAD_SIZE, encrypted.end(), LargeText().begin() + HEAD_SIZE));
    ExpectNoTemporaryFiles(path);
    // Reading the bytes here may have moved the last access; the decryption starts from the saved times.
    ASSERT_TRUE(platform::WriteFileTimes(path, encryptedTimes));

    jobs.DecryptOneFile(path, TEST_PASSWORD);
    ASSERT_EQ(view.Success().back(), path + " -- 解密成功!");
    ExpectCreationTimeHandedBack(encryptedTimes);
    // Times first: reading the bytes may move the last access.
    const platform::FileTimes after = platform::ReadFileTimes(path);
    EXPECT_TRUE(SameBytes(ReadBytes(path), LargeText()));
    EXPECT_EQ(after.lastWrite, times.lastWrite);
    EXPECT_EQ(after.lastAccess, times.lastAccess);
    // Only where the platform keeps a creation time of its own (not Wine on a Linux disk).
    if (platform::KeepsCreationTime(path)) {
        EXPECT_EQ(after.creation, times.creation);
    }
    ExpectNoTemporaryFiles(path);
}

TEST_F(LargeFileTest, WrongPasswordLeavesAHeadEncryptedFileAsItIs) {
    const std::string path = files.File("large");
    WriteBytes(path, LargeText());
    jobs.EncryptOneFile(path, TEST_PASSWORD);
    const Bytes encrypted = ReadBytes(path);

    jobs.DecryptOneFile(path, "wrong");

    EXPECT_EQ(view.Failure(), std::vector<std::string>{path + " -- 密码不对!"});
    EXPECT_TRUE(SameBytes(ReadBytes(path), encrypted));
    ExpectNoTemporaryFiles(path);
}

TEST_F(LargeFileTest, IncompressibleHeadCannotBeEncrypted) {
    const std::string path = files.File("video");
    WriteBytes(path, LargeNoise());

    jobs.EncryptOneFile(path, TEST_PASSWORD);

    EXPECT_EQ(view.Messages(), std::vector<std::string>{"无法加密，请联系开发商!"});
    EXPECT_EQ(view.Failure(), std::vector<std::string>{path + " -- 加密失败"});
    EXPECT_TRUE(SameBytes(ReadBytes(path), LargeNoise()));
    ExpectNoTemporaryFiles(path);
}

TEST_F(LargeFileTest, ReadOnlyLargeFileIsEncryptedAndNoLongerReadOnly) {
    const std::string path = files.File("large");
    WriteBytes(path, LargeText());
    ASSERT_TRUE(platform::SetReadOnly(path));

    jobs.EncryptOneFile(path, TEST_PASSWORD);

    EXPECT_EQ(view.Success(), std::vector<std::string>{path + " -- 加密成功"});
    EXPECT_FALSE(platform::IsReadOnly(path));
    EXPECT_TRUE(jobs.IsEncryptedFile(path));
}

TEST_F(LargeFileTest, PrivateFolderThatCannotBeMadeFailsTheJobAndChangesNothing) {
    const std::string path = files.File("large");
    WriteBytes(path, LargeText());
    // No folder can be made inside a file, whoever runs the test.
    WriteText(privateFolder.File("a file"), "");
    jobs.SetPrivateFolder(platform::JoinPath(privateFolder.File("a file"), "private"));

    jobs.EncryptOneFile(path, TEST_PASSWORD);

    // The line names the folder in the way (the file, or the folder that cannot be made in
    // it, as each system finds it), then why.
    const std::string named = path + SUFFIX_NOT_LOCKED + LOCK_REASON_SEPARATOR + privateFolder.File("a file");
    ASSERT_EQ(view.Failure().size(), 1u);
    EXPECT_EQ(view.Failure()[0].substr(0, named.size()), named);
    EXPECT_GT(view.Failure()[0].size(), named.size());
    EXPECT_TRUE(SameBytes(ReadBytes(path), LargeText()));
    ExpectNoTemporaryFiles(path);
}

TEST_F(LargeFileTest, ReadOnlyHeadEncryptedFileIsNotDecrypted) {
    const std::string path = files.File("large");
    WriteBytes(path, LargeText());
    jobs.EncryptOneFile(path, TEST_PASSWORD);
    const Bytes encrypted = ReadBytes(path);
    ASSERT_TRUE(platform::SetReadOnly(path));

    jobs.DecryptOneFile(path, TEST_PASSWORD);

    EXPECT_EQ(view.Failure(), std::vector<std::string>{path + SUFFIX_NOT_WRITABLE});
    EXPECT_TRUE(SameBytes(ReadBytes(path), encrypted));
}

}  // namespace
