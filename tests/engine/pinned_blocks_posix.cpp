// The block count follows the CPUs the process may use, not the machine's cores: a thread
// pinned to fewer CPUs (as taskset or a container pins a process) counts only those.
#include <gtest/gtest.h>

#include <sched.h>

#include <algorithm>
#include <thread>
#include <vector>

#include "gz/gzip_blocks.h"
#include "platform/system.h"

namespace {

const size_t HEAD = 768000;

// The first `wanted` CPUs of the calling thread's mask; empty when it has fewer.
std::vector<int> FirstCpus(int wanted) {
    cpu_set_t mask;
    CPU_ZERO(&mask);
    std::vector<int> cpus;
    if (sched_getaffinity(0, sizeof mask, &mask) != 0) return cpus;
    for (int cpu = 0; cpu < CPU_SETSIZE && static_cast<int>(cpus.size()) < wanted; ++cpu)
        if (CPU_ISSET(cpu, &mask)) cpus.push_back(cpu);
    if (static_cast<int>(cpus.size()) < wanted) cpus.clear();
    return cpus;
}

struct PinnedCounts {
    bool pinned = false;
    unsigned usable = 0;
    unsigned blocks = 0;
};

// Counts on a thread of its own, pinned to `cpus`; the test's own thread keeps its mask.
PinnedCounts CountsPinnedTo(const std::vector<int>& cpus) {
    PinnedCounts counts;
    std::thread([&] {
        cpu_set_t mask;
        CPU_ZERO(&mask);
        for (int cpu : cpus) CPU_SET(cpu, &mask);
        counts.pinned = sched_setaffinity(0, sizeof mask, &mask) == 0;
        counts.usable = platform::UsableCpuCount();
        counts.blocks = GzipBlockCount(HEAD);
    }).join();
    return counts;
}

}  // namespace

TEST(PinnedBlocks, AThreadPinnedToFewerCpusCountsOnlyThose) {
    for (int wanted : {1, 2, 3}) {
        const std::vector<int> cpus = FirstCpus(wanted);
        if (cpus.empty()) continue;
        const PinnedCounts counts = CountsPinnedTo(cpus);
        ASSERT_TRUE(counts.pinned) << wanted;
        EXPECT_EQ(static_cast<unsigned>(wanted), counts.usable) << wanted;
        EXPECT_EQ(static_cast<unsigned>(wanted), counts.blocks) << wanted;
    }
    // Unpinned, every CPU of the mask counts (a head of 768000 bytes takes at most 11 blocks).
    const unsigned all = platform::UsableCpuCount();
    EXPECT_EQ(static_cast<unsigned>(FirstCpus(static_cast<int>(all)).size()), all);
    EXPECT_EQ(std::min(all, 11u), GzipBlockCount(HEAD));
}
