// Walks raced by another process that swaps a sub-folder of the tree with a link to a folder
// outside it, back and forth, while the batch runs. OSTRILAN_WALK_RACE_TRIALS sets the number
// of walks (encryptions and decryptions in turn).
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "jobs/crypt_jobs.h"
#include "tests/jobs/job_fixture.h"
#include "tests/support/reliability.h"

namespace {

const int FILES_PER_FOLDER = 4;
const size_t FILE_SIZE = 3000;

// Another process: exchanges two names, pauses up to 400 microseconds, again, until killed.
// Only system calls after the fork, as a child of a threaded process must.
class Swapper {
public:
    Swapper(const std::string& first, const std::string& second, unsigned seed) : m_pid(::fork()) {
        if (m_pid != 0) return;
        unsigned state = seed;
        for (;;) {
            ::renameat2(AT_FDCWD, first.c_str(), AT_FDCWD, second.c_str(), RENAME_EXCHANGE);
            state = state * 1103515245u + 12345u;
            const struct timespec pause = {0, static_cast<long>((state >> 8) % 400) * 1000};
            ::nanosleep(&pause, nullptr);
        }
    }
    ~Swapper() { Stop(); }
    Swapper(const Swapper&) = delete;
    Swapper& operator=(const Swapper&) = delete;

    bool Started() const { return m_pid > 0; }
    void Stop() {
        if (m_pid <= 0) return;
        ::kill(m_pid, SIGKILL);
        ::waitpid(m_pid, nullptr, 0);
        m_pid = -1;
    }

private:
    pid_t m_pid;
};

bool IsLink(const std::string& path) {
    struct stat info;
    return ::lstat(path.c_str(), &info) == 0 && S_ISLNK(info.st_mode);
}

class WalkRaceTest : public ::testing::Test {
protected:
    WalkRaceTest() {
        const std::string tree = platform::JoinPath(WALK_RACE_TREE, "t" + std::to_string(::getpid()));
        std::error_code ignored;
        std::filesystem::remove_all(tree, ignored);
        std::filesystem::create_directories(tree);
        m_base = tree;
        m_root = Folder("tree");
        m_swapped = Folder("tree/inner");
        m_outside = Folder("outside");
        m_private = Folder("private");
        m_link = platform::JoinPath(m_base, "link");
        EXPECT_EQ(0, ::symlink(m_outside.c_str(), m_link.c_str()));
        for (int i = 0; i < FILES_PER_FOLDER; ++i) {
            const std::string name = "f" + std::to_string(i);
            Add(m_plain, platform::JoinPath(m_root, name), i);
            Add(m_plain, platform::JoinPath(m_swapped, name), 100 + i);
            Add(m_outsideFiles, platform::JoinPath(m_outside, name), 200 + i);
        }
    }
    ~WalkRaceTest() override {
        std::error_code ignored;
        std::filesystem::remove_all(m_base, ignored);
    }

    std::string Folder(const std::string& name) {
        const std::string path = platform::JoinPath(m_base, name);
        std::filesystem::create_directories(path);
        return path;
    }
    static void Add(std::map<std::string, Bytes>& files, const std::string& path, int seed) {
        files[path] = TextBytes(FILE_SIZE, static_cast<uint32_t>(seed));
        WriteBytes(path, files[path]);
    }
    // The tree as it was before the swaps: the sub-folder back in its place.
    void PutBack() {
        if (IsLink(m_swapped)) {
            ASSERT_EQ(0, ::renameat2(AT_FDCWD, m_swapped.c_str(), AT_FDCWD, m_link.c_str(), RENAME_EXCHANGE));
        }
        ASSERT_TRUE(IsLink(m_link));
    }

    std::string m_base;
    std::string m_root;
    std::string m_swapped;  // swapped with m_link, a link to m_outside
    std::string m_outside;
    std::string m_link;
    std::map<std::string, Bytes> m_plain;
    std::map<std::string, Bytes> m_outsideFiles;
    std::string m_private;
};

bool Has(const std::vector<std::string>& lines, const std::string& line) {
    for (const std::string& each : lines)
        if (each == line) return true;
    return false;
}

TEST_F(WalkRaceTest, NothingOutsideTheTreeIsTouchedAndEveryLineIsTrue) {
    const int trials = ReliabilitySetting("OSTRILAN_WALK_RACE_TRIALS", 200, 1000);
    CRecordedJobs run{m_private};
    int outsideTouched = 0, sealedInSwapped = 0, openedInSwapped = 0, refusedAsLink = 0, otherRefusals = 0, falseLines = 0;
    for (int trial = 0; trial < trials; ++trial) {
        SCOPED_TRACE(trial);
        const bool encrypting = trial % 2 == 0;
        std::map<std::string, Bytes> before;
        for (const auto& entry : m_plain) before[entry.first] = ReadBytes(entry.first);

        run.jobs.BeginBatch();
        {
            Swapper swapper(m_swapped, m_link, static_cast<unsigned>(trial) * 7919u + 1u);
            ASSERT_TRUE(swapper.Started());
            run.jobs.RunPaths({m_root}, encrypting ? WALK_ENCRYPT : WALK_DECRYPT, TEST_PASSWORD);
        }
        run.jobs.EndBatch(encrypting ? WALK_ENCRYPT : WALK_DECRYPT);
        PutBack();

        // Counted and put right, so each walk starts from the same outside folder.
        bool touched = !OwnFilesIn(m_outside).empty();
        for (const auto& [path, original] : m_outsideFiles) {
            if (ReadBytes(path) == original) continue;
            touched = true;
            WriteBytes(path, original);
        }
        outsideTouched += touched;
        const std::vector<std::string>& success = run.view.Success();
        const std::vector<std::string>& failure = run.view.Failure();
        refusedAsLink += Has(failure, m_swapped + SUFFIX_LINK);
        for (const auto& [path, plain] : m_plain) {
            const Bytes now = ReadBytes(path);
            const bool inSwapped = path.compare(0, m_swapped.size() + 1, m_swapped + "/") == 0;
            if (encrypting && Has(success, path + SUFFIX_ENCRYPTED)) {
                // Sealed: it opens again to its own content.
                falseLines += now == plain || !run.jobs.IsEncryptedFile(path);
                sealedInSwapped += inSwapped;
            } else if (!encrypting && Has(success, path + SUFFIX_DECRYPTED)) {
                falseLines += now != plain;
                openedInSwapped += inSwapped;
            } else {
                // No line of a change: no change.
                EXPECT_EQ(now, before[path]) << path;
                otherRefusals += Has(failure, path + SUFFIX_REPLACED_MEANWHILE);
            }
        }
    }
    // The tree ends as plain as it began, however the last walk went.
    run.jobs.BeginBatch();
    run.jobs.RunPaths({m_root}, WALK_DECRYPT, TEST_PASSWORD);
    for (const auto& [path, plain] : m_plain) EXPECT_EQ(ReadBytes(path), plain) << path;
    std::printf("%d walks: the outside folder touched in %d; the sub-folder refused as a link in %d, its files "
                "sealed %d and opened %d times; refused as replaced %d; false lines %d\n",
                trials, outsideTouched, refusedAsLink, sealedInSwapped, openedInSwapped, otherRefusals, falseLines);
    EXPECT_EQ(outsideTouched, 0);
    EXPECT_EQ(falseLines, 0);
    // The swaps landed at every stage: before the walk reached the folder and while it was inside.
    EXPECT_GT(refusedAsLink, 0);
    EXPECT_GT(sealedInSwapped + openedInSwapped, 0);
}

}  // namespace
