// A key derivation that does not get its memory, under an address-space limit a little above
// what the process uses: every file it would key is told so, one derivation is tried for the
// batch (not one per file), and nothing is changed.
#include <sys/resource.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>

#include "jobs/crypt_jobs.h"
#include "jobs/strong_texts.h"
#include "tests/strong/strong_fixtures.h"
#include "tests/support/recording_view.h"

namespace {

const char PASSWORD[] = "内存 test";

// The process's address space now, in bytes.
rlim_t AddressSpaceInUse() {
    std::ifstream statm("/proc/self/statm");
    unsigned long pages = 0;
    statm >> pages;
    return static_cast<rlim_t>(pages) * static_cast<rlim_t>(sysconf(_SC_PAGESIZE));
}

// Room for the jobs and the derivation's threads, not for its 256 MiB; lifted again at the end.
class AddressSpaceLimit {
public:
    AddressSpaceLimit() {
        m_ok = getrlimit(RLIMIT_AS, &m_saved) == 0;
        struct rlimit limit = m_saved;
        limit.rlim_cur = AddressSpaceInUse() + (96u << 20);
        m_ok = m_ok && setrlimit(RLIMIT_AS, &limit) == 0;
    }
    ~AddressSpaceLimit() { setrlimit(RLIMIT_AS, &m_saved); }
    bool Set() const { return m_ok; }

private:
    struct rlimit m_saved = {};
    bool m_ok = false;
};

struct Batch {
    explicit Batch(ScratchDir& dir) : jobs(view, "Ost7#r2L") { jobs.SetPrivateFolder(dir.MakeFolder("private")); }
    void Run(const std::vector<std::string>& paths, WalkMode mode) {
        jobs.BeginBatch();
        {
            AddressSpaceLimit limit;
            EXPECT_TRUE(limit.Set());
            jobs.RunFiles(paths, mode, PASSWORD);
            derivations = jobs.StrongDerivations();
        }
        jobs.EndBatch(mode);
    }
    CRecordingView view;
    CCryptJobs jobs;
    int derivations = 0;
};

TEST(StrongKdfMemory, ToldForEveryFileAndTriedOncePerBatch) {
#if defined(__SANITIZE_ADDRESS__)
    GTEST_SKIP() << "the address sanitizer reserves its memory beyond any such limit";
#endif
    ASSERT_GCRYPT();
    ScratchDir dir;
    std::vector<std::string> paths;
    for (int i = 0; i < 3; ++i) {
        paths.push_back(dir.File("f" + std::to_string(i)));
        WriteText(paths.back(), "plain " + std::to_string(i));
    }
    std::vector<std::string> told;
    for (const std::string& path : paths) told.push_back(path + SUFFIX_STRONG_KDF_MEMORY);

    Batch sealing(dir);
    sealing.jobs.SetStrong(true);
    sealing.Run(paths, WALK_ENCRYPT);
    EXPECT_EQ(sealing.view.Failure(), told);
    EXPECT_EQ(sealing.derivations, 1);
    EXPECT_EQ(std::count(sealing.view.Statuses().begin(), sealing.view.Statuses().end(), STATUS_MAKING_KEY), 1);
    for (size_t i = 0; i < paths.size(); ++i) EXPECT_EQ(ReadText(paths[i]), "plain " + std::to_string(i));

    // Sealed in one batch with the room it needs, the files share a salt: opening them under
    // the limit tries that salt's key once, and tells it as memory, never as a wrong password.
    Batch unlimited(dir);
    unlimited.jobs.SetStrong(true);
    unlimited.jobs.BeginBatch();
    unlimited.jobs.RunFiles(paths, WALK_ENCRYPT, PASSWORD);
    unlimited.jobs.EndBatch(WALK_ENCRYPT);
    ASSERT_EQ(unlimited.view.Success().size(), paths.size());
    std::vector<Bytes> sealed;
    for (const std::string& path : paths) sealed.push_back(ReadBytes(path));

    Batch opening(dir);
    opening.Run(paths, WALK_DECRYPT);
    EXPECT_EQ(opening.view.Failure(), told);
    EXPECT_EQ(opening.derivations, 1);
    for (size_t i = 0; i < paths.size(); ++i) EXPECT_TRUE(ReadBytes(paths[i]) == sealed[i]) << paths[i];
}

}  // namespace
