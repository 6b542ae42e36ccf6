// Seals raced by another program's save at a random moment, by a new file renamed over the
// old one or by a write of the same length in place; the file named directly, or met by a walk
// of its folder (reached through the folder's handle). OSTRILAN_REPLACE_RACE_TRIALS sets the
// number of trials.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "platform/faults.h"
#include "tests/jobs/job_fixture.h"
#include "tests/support/reliability.h"

namespace {

using Clock = std::chrono::steady_clock;

const size_t FILE_SIZE = 6000;

struct Saver {
    std::string path;
    Bytes saved;
    bool byRename = true;
    Clock::duration delay{};
    std::atomic<bool> go{false};
    bool done = false;
    Clock::time_point written;  // the save complete
    int fd = -1;                // in place: kept open to see whether its file kept a name

    void Run() {
        while (!go.load()) std::this_thread::yield();
        const Clock::time_point start = Clock::now();
        while (Clock::now() - start < delay) {
        }
        if (byRename) {
            const std::string fresh = path + "~";
            WriteBytes(fresh, saved);
            done = std::rename(fresh.c_str(), path.c_str()) == 0;
        } else {
            // The whole content from the start, then the length: a file found sealed is
            // longer by now.
            fd = ::open(path.c_str(), O_WRONLY);
            done = fd >= 0 && ::pwrite(fd, saved.data(), saved.size(), 0) == static_cast<ssize_t>(saved.size()) &&
                   ::ftruncate(fd, static_cast<off_t>(saved.size())) == 0;
        }
        written = Clock::now();
    }
    // Whether the file the write went to has no name any more.
    bool WroteToADroppedFile() const {
        struct stat info;
        return fd >= 0 && ::fstat(fd, &info) == 0 && info.st_nlink == 0;
    }
    ~Saver() {
        if (fd >= 0) ::close(fd);
    }
};

// The job's swap begins: its first rename.
Clock::time_point g_swapBegins;

class ReplaceRaceTest : public JobTest {
protected:
    ~ReplaceRaceTest() override { platform::faults::Disarm(); }

    // How long an unraced seal takes, and when its swap begins, as medians; each in a batch of
    // its own, as the trials run theirs.
    struct Timing {
        int64_t seal = 0;
        int64_t swap = 0;
    };
    Timing UnracedSeal(const std::vector<std::string>& spare) {
        std::vector<int64_t> seals, swaps;
        for (const std::string& path : spare) {
            platform::faults::Hook(platform::faults::Op::Rename, 1, [](void*) { g_swapBegins = Clock::now(); }, nullptr);
            jobs.BeginBatch();
            const Clock::time_point start = Clock::now();
            jobs.EncryptOneFile(path, TEST_PASSWORD);
            seals.push_back(Microseconds(Clock::now() - start));
            swaps.push_back(Microseconds(g_swapBegins - start));
            platform::faults::Disarm();
        }
        std::sort(seals.begin(), seals.end());
        std::sort(swaps.begin(), swaps.end());
        return {seals[seals.size() / 2], swaps[swaps.size() / 2]};
    }
    static int64_t Microseconds(Clock::duration d) { return std::chrono::duration_cast<std::chrono::microseconds>(d).count(); }
};

TEST_F(ReplaceRaceTest, NoSaveIsLostAndNoLineIsFalse) {
    const int trials = ReliabilitySetting("OSTRILAN_REPLACE_RACE_TRIALS", 200, 1000);
    std::vector<std::string> folders;
    std::vector<std::string> paths;
    for (int i = 0; i < trials; ++i) {
        folders.push_back(files.MakeFolder("d" + std::to_string(i)));
        paths.push_back(platform::JoinPath(folders.back(), "doc.txt"));
        WriteBytes(paths.back(), TextBytes(FILE_SIZE, static_cast<uint32_t>(i)));
    }
    std::vector<std::string> spare;
    for (int i = 0; i < 15; ++i) {
        spare.push_back(files.File("spare" + std::to_string(i) + ".txt"));
        WriteBytes(spare.back(), TextBytes(FILE_SIZE, 7));
    }
    const Timing timing = UnracedSeal(spare);
    // Times move in ticks: a write in the same tick as the file's last one would not show.
    std::this_thread::sleep_for(std::chrono::milliseconds(50));

    // Every other pair of trials at any moment of the seal, the others close to its swap.
    std::mt19937 random(20261225);
    std::uniform_int_distribution<int64_t> anyMoment(0, timing.seal * 6 / 5);
    std::uniform_int_distribution<int64_t> nearSwap(std::max<int64_t>(0, timing.swap - 300), timing.swap + 300);
    int refused = 0, savedAfter = 0, savedBefore = 0, lost = 0, lostClaimingDone = 0, droppedAtSwap = 0, falseLines = 0;
    for (int i = 0; i < trials; ++i) {
        const std::string& path = paths[i];
        const Bytes original = ReadBytes(path);
        Saver saver;
        saver.path = path;
        saver.saved = original;
        for (uint8_t& byte : saver.saved) byte = static_cast<uint8_t>(byte ^ 0x20);
        saver.byRename = i % 2 == 0;
        saver.delay = std::chrono::microseconds(i % 4 < 2 ? anyMoment(random) : nearSwap(random));
        g_swapBegins = Clock::time_point::max();
        platform::faults::Disarm();
        platform::faults::Hook(platform::faults::Op::Rename, 1, [](void*) { g_swapBegins = Clock::now(); }, nullptr);
        jobs.BeginBatch();
        std::thread other([&saver] { saver.Run(); });
        saver.go = true;
        if (i / 4 % 2 == 0)
            jobs.EncryptOneFile(path, TEST_PASSWORD);
        else
            jobs.WalkFolder(folders[i], WALK_ENCRYPT, TEST_PASSWORD);
        other.join();
        platform::faults::Disarm();
        ASSERT_TRUE(saver.done) << i;

        const std::vector<std::string> success = view.Success();
        const std::vector<std::string> failure = view.Failure();
        const bool claimsDone = success == std::vector<std::string>{path + " -- 加密成功"};
        // Refused as it opened the file (the save renamed over it after the job looked) or
        // before the replace.
        const bool refusedLine = failure == std::vector<std::string>{path + " -- 加密失败"} ||
                                 failure == std::vector<std::string>{path + " -- 文件在处理前被替换，未处理"};
        if (!(claimsDone && failure.empty()) && !(refusedLine && success.empty())) ++falseLines;
        EXPECT_EQ(OwnFilesIn(folders[i]), std::vector<std::string>()) << i;

        const Bytes now = ReadBytes(path);
        const bool sealed = claimsDone && jobs.IsEncryptedFile(path);
        if (now == saver.saved) {
            // The job refused, or the save came after its swap.
            ++(claimsDone ? savedAfter : refused);
            continue;
        }
        if (sealed) {
            jobs.DecryptOneFile(path, TEST_PASSWORD);
            if (ReadBytes(path) == saver.saved) {
                ++savedBefore;
                continue;
            }
        }
        // A write in place that lands on the file after its swap has begun goes where every
        // replace by rename sends it: to the old file, which has no name any more.
        if (!saver.byRename && saver.WroteToADroppedFile() && saver.written > g_swapBegins) {
            ++droppedAtSwap;
            continue;
        }
        ++lost;
        if (claimsDone) ++lostClaimingDone;
        ADD_FAILURE() << "trial " << i << (saver.byRename ? " (by rename)" : " (in place)") << ": save lost, line "
                      << (claimsDone ? success[0] : failure.empty() ? "none" : failure[0]);
    }
    std::printf("%d trials, seal %lld us, swap at %lld us: refused %d, saved after the swap %d, saved before "
                "the job %d, written in place during the swap %d, lost %d (%d of them \"加密成功\"), other false lines %d\n",
                trials, static_cast<long long>(timing.seal), static_cast<long long>(timing.swap), refused, savedAfter,
                savedBefore, droppedAtSwap, lost, lostClaimingDone, falseLines);
    EXPECT_EQ(lost, 0);
    EXPECT_EQ(falseLines, 0);
    // The moments spread over the seal: some saves are refused, some come after it.
    EXPECT_GT(refused, 0);
    EXPECT_GT(savedAfter, 0);
}

}  // namespace
