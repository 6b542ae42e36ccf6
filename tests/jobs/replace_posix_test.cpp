// The replace step against another program acting at its two checks: before the swap (the
// flush of the finished file) and at the swap itself. Whatever the other program did stays,
// for either container's whole form.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "platform/faults.h"
#include "tests/jobs/job_fixture.h"

namespace {

using platform::faults::Op;

// Another program's save: a new file renamed over the old one, a write in place of the same
// length (its last-write time put back, as a copy that keeps times does), or a second name.
enum class Act { SaveByRename, WriteInPlace, WriteKeepingTime, Link };

struct Other {
    std::string path;
    Bytes saved;
    Act act = Act::SaveByRename;
    bool done = false;

    std::string LinkPath() const { return path + ".also"; }
    void Run() {
        if (act == Act::Link) {
            done = ::link(path.c_str(), LinkPath().c_str()) == 0;
            return;
        }
        if (act == Act::SaveByRename) {
            const std::string fresh = path + ".new";
            WriteBytes(fresh, saved);
            done = std::rename(fresh.c_str(), path.c_str()) == 0;
            return;
        }
        struct stat before;
        const int fd = ::open(path.c_str(), O_WRONLY);
        done = fd >= 0 && ::fstat(fd, &before) == 0 &&
               ::pwrite(fd, saved.data(), saved.size(), 0) == static_cast<ssize_t>(saved.size());
        if (done && act == Act::WriteKeepingTime) {
            const struct timespec times[2] = {before.st_atim, before.st_mtim};
            done = ::futimens(fd, times) == 0;
        }
        if (fd >= 0) ::close(fd);
    }
};

class ReplaceTest : public JobTest {
protected:
    ~ReplaceTest() override { platform::faults::Disarm(); }
};

uint64_t LastWrite(const std::string& path) { return platform::IdentityOf(path).lastWrite; }

TEST_F(ReplaceTest, WhatAnotherProgramDidBeforeOrAtTheSwapStays) {
    const struct {
        const char* name;
        Act act;
        Op at;  // Flush: before the first check; Rename: at the swap, after it
    } cases[] = {
        {"saved by rename at the swap", Act::SaveByRename, Op::Rename},
        {"written in place at the swap", Act::WriteInPlace, Op::Rename},
        {"written in place keeping its time, before the check", Act::WriteKeepingTime, Op::Flush},
        {"linked at the swap", Act::Link, Op::Rename},
        {"linked before the check", Act::Link, Op::Flush},
    };
    const std::string path = files.File("report.txt");
    for (const bool strong : {false, true}) {
        jobs.SetStrong(strong);
        for (const bool encrypt : {true, false}) {
            for (const auto& c : cases) {
                SCOPED_TRACE(std::string(strong ? "strong, " : "") + (encrypt ? "encrypt, " : "decrypt, ") + c.name);
                WriteBytes(path, TextBytes(5000, 3));
                if (!encrypt) jobs.EncryptOneFile(path, TEST_PASSWORD);
                const Bytes before = ReadBytes(path);
                Bytes changed = before;
                for (uint8_t& byte : changed) byte = static_cast<uint8_t>(byte ^ 0x20);
                Other other{path, changed, c.act};
                jobs.BeginBatch();
                platform::faults::Hook(c.at, 1, [](void* o) { static_cast<Other*>(o)->Run(); }, &other);
                if (encrypt)
                    jobs.EncryptOneFile(path, TEST_PASSWORD);
                else
                    jobs.DecryptOneFile(path, TEST_PASSWORD);
                platform::faults::Disarm();
                ASSERT_TRUE(other.done);
                EXPECT_EQ(view.Success(), std::vector<std::string>());
                if (c.act == Act::Link) {
                    EXPECT_EQ(view.Failure(), std::vector<std::string>{path + " -- 有多个硬链接，未处理"});
                    EXPECT_EQ(ReadBytes(path), before);
                    EXPECT_EQ(ReadBytes(other.LinkPath()), before);
                    EXPECT_EQ(platform::IdentityOf(path).links, 2u);
                    ASSERT_EQ(0, ::unlink(other.LinkPath().c_str()));
                } else {
                    const std::string failed = encrypt ? " -- 加密失败" : strong ? " -- 解密失败!" : " -- Source Error      ";
                    EXPECT_EQ(view.Failure(), std::vector<std::string>{path + failed});
                    EXPECT_EQ(ReadBytes(path), changed);
                }
                ExpectNoTemporaryFiles(path);
            }
        }
    }
}

// The times another program gave its save are its own: the job puts none back over them.
TEST_F(ReplaceTest, ASaveMeanwhileKeepsItsTimes) {
    const std::string path = files.File("notes.txt");
    WriteBytes(path, TextBytes(3000, 4));
    AgeFileTimes(path, 3600);
    Other other{path, TextBytes(3000, 5), Act::SaveByRename};
    platform::faults::Hook(Op::Rename, 1, [](void* o) { static_cast<Other*>(o)->Run(); }, &other);
    jobs.EncryptOneFile(path, TEST_PASSWORD);
    platform::faults::Disarm();
    ASSERT_TRUE(other.done);
    EXPECT_EQ(ReadBytes(path), other.saved);
    EXPECT_GT(LastWrite(path) + 60 * platform::FILE_TIME_SECOND, platform::FileTimeNow());
}

// Where the file system cannot swap two names, the finished file is renamed over the source.
TEST_F(ReplaceTest, WithoutTheSwapTheFileIsRenamedIntoPlace) {
    const std::string path = files.File("plain.txt");
    const Bytes plain = TextBytes(4000, 6);
    WriteBytes(path, plain);
    platform::faults::Arm(Op::Rename, 1, platform::faults::Kind::Short);
    jobs.EncryptOneFile(path, TEST_PASSWORD);
    EXPECT_EQ(platform::faults::Calls(Op::Rename), 2);
    platform::faults::Disarm();
    EXPECT_EQ(view.Success(), std::vector<std::string>{path + " -- 加密成功"});
    EXPECT_TRUE(jobs.IsEncryptedFile(path));
    jobs.DecryptOneFile(path, TEST_PASSWORD);
    EXPECT_EQ(ReadBytes(path), plain);
    ExpectNoTemporaryFiles(path);
}

}  // namespace
