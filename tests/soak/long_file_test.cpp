// Files longer than 4 GiB, sparse so they cost nothing: a length cut to 32 bits would make
// them small and seal all of them; they must be head-encrypted like any large file.
#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>

#include "jobs/crypt_jobs.h"
#include "tests/support/recorded_jobs.h"
#include "tests/support/test_files.h"

namespace fs = std::filesystem;

namespace {

const char PASSWORD[] = "4 GiB";
const size_t WRITTEN = 2 * 1024 * 1024;  // a text head and more; the rest is a hole

Bytes ReadAt(const std::string& path, uint64_t offset, size_t n) {
    std::ifstream in(path, std::ios::binary);
    in.seekg(static_cast<std::streamoff>(offset));
    Bytes bytes(n);
    in.read(reinterpret_cast<char*>(bytes.data()), static_cast<std::streamsize>(n));
    bytes.resize(static_cast<size_t>(in.gcount()));
    return bytes;
}

TEST(LongFiles, FilesPastFourGigabytesAreHeadEncrypted) {
    for (uint64_t length : {(uint64_t{1} << 32) + 1000, (uint64_t{1} << 32) + LARGE_FILE_SIZE + 5}) {
        SCOPED_TRACE(length);
        ScratchDir files;
        ScratchDir program;
        const std::string path = files.File("long.bin");
        const Bytes written = TextBytes(WRITTEN, 5);
        WriteBytes(path, written);
        fs::resize_file(path, length);
        const Bytes end = ReadAt(path, length - 4096, 4096);
        ASSERT_EQ(4096u, end.size());

        CRecordedJobs run(program.Path());
        run.jobs.EncryptOneFile(path, PASSWORD);
        ASSERT_EQ(std::vector<std::string>{path + SUFFIX_ENCRYPTED}, run.view.Lines(LIST_SUCCESS));
        EXPECT_EQ(length, fs::file_size(path));
        const Bytes marker = ReadAt(path, HEAD_MARKER_OFFSET, 8);
        EXPECT_EQ(std::string(HEAD_MARKER), std::string(marker.begin(), marker.end()));
        EXPECT_EQ(Bytes(written.begin() + HEAD_SIZE, written.end()), ReadAt(path, HEAD_SIZE, WRITTEN - HEAD_SIZE));
        EXPECT_EQ(end, ReadAt(path, length - 4096, 4096));

        run.jobs.DecryptOneFile(path, PASSWORD);
        EXPECT_EQ(path + SUFFIX_DECRYPTED, run.view.Lines(LIST_SUCCESS).back());
        EXPECT_EQ(length, fs::file_size(path));
        EXPECT_EQ(written, ReadAt(path, 0, WRITTEN));
        EXPECT_EQ(std::vector<std::string>{"long.bin"}, files.Names());
        EXPECT_TRUE(OwnFilesIn(program.Path()).empty());
    }
}

}  // namespace
