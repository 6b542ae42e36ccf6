// Behaviour only the POSIX side has: name-sorted listings, symbolic links, mode bits.
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cerrno>

#include "platform/dir_search.h"
#include "platform/fs.h"
#include "platform/system.h"
#include "tests/support/test_files.h"

namespace {

mode_t ModeOf(const std::string& path) {
    struct stat info;
    EXPECT_EQ(::stat(path.c_str(), &info), 0);
    return info.st_mode & 07777;
}

}  // namespace

TEST(PosixDirectorySearch, SortsByNameBytesAndReportsLinks) {
    ScratchDir dir;
    for (const char* name : {"b", "B", "a", "_", "\xe4\xb8\xad"}) WriteText(dir.File(name), "x");
    const std::string target = dir.MakeFolder("z-target");
    ASSERT_EQ(::symlink(target.c_str(), dir.File("link-to-folder").c_str()), 0);
    ASSERT_EQ(::symlink(dir.File("a").c_str(), dir.File("link-to-file").c_str()), 0);

    platform::DirectorySearch search;
    ASSERT_TRUE(search.Start(dir.Path()));
    std::vector<std::string> names;
    while (search.Next()) {
        names.push_back(search.Name());
        const bool isLink = search.Name().rfind("link-", 0) == 0;
        EXPECT_EQ(search.IsLink(), isLink) << search.Name();
        const bool isFolder = search.IsDots() || search.Name() == "link-to-folder" || search.Name() == "z-target";
        EXPECT_EQ(search.IsFolder(), isFolder) << search.Name();
    }
    EXPECT_EQ(names, (std::vector<std::string>{".", "..", "B", "_", "a", "b", "link-to-file", "link-to-folder",
                                               "z-target", "\xe4\xb8\xad"}));
}

TEST(PosixAttributes, ReadOnlyTouchesOnlyTheWriteBits) {
    ScratchDir dir;
    const std::string path = dir.File("file");
    WriteText(path, "x");
    ASSERT_EQ(::chmod(path.c_str(), 0764), 0);
    ASSERT_TRUE(platform::SetReadOnly(path));
    EXPECT_EQ(ModeOf(path), 0544u);
    ASSERT_TRUE(platform::ClearReadOnly(path));
    EXPECT_EQ(ModeOf(path), 0744u) << "only the owner gets write back";
    ASSERT_EQ(::chmod(path.c_str(), 0577), 0);
    EXPECT_TRUE(platform::IsReadOnly(path)) << "read-only means the owner cannot write";
}

TEST(PosixSystem, ErrorOfAFailedCallIsErrno) {
    ScratchDir dir;
    EXPECT_FALSE(platform::RemoveFile(dir.File("missing")));
    EXPECT_EQ(platform::LastErrorCode(), static_cast<unsigned>(ENOENT));
    EXPECT_EQ(platform::ErrorText(ENOENT), "No such file or directory");
}

TEST(PosixTimes, NanosecondsRoundTripOnBothSidesOf1970) {
    ScratchDir dir;
    const std::string path = dir.File("file");
    WriteText(path, "x");
    const int64_t ns = 1000000000;
    for (int64_t lastWrite : {int64_t{1234567890} * ns + 123456789, -int64_t{86400} * ns - 250000000}) {
        platform::FileTimes times = platform::ReadFileTimes(path);
        times.lastWrite = static_cast<uint64_t>(lastWrite);
        ASSERT_TRUE(platform::WriteFileTimes(path, times));
        struct stat info;
        ASSERT_EQ(::stat(path.c_str(), &info), 0);
        EXPECT_EQ(static_cast<int64_t>(info.st_mtim.tv_sec) * ns + info.st_mtim.tv_nsec, lastWrite);
        EXPECT_EQ(platform::ReadFileTimes(path).lastWrite, times.lastWrite);
    }
}
