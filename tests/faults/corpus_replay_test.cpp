// Every input kept in a fuzz target's corpus, run once more through the target in the
// ordinary builds: what the fuzzer once found stays fixed.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "tests/support/test_files.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size);

TEST(CorpusReplay, EveryKeptInputRunsCleanly) {
    std::vector<std::string> inputs;
    for (const auto& entry : std::filesystem::directory_iterator(FUZZ_CORPUS_DIR))
        if (entry.is_regular_file()) inputs.push_back(entry.path().string());
    std::sort(inputs.begin(), inputs.end());
    ASSERT_FALSE(inputs.empty()) << "no corpus in " << FUZZ_CORPUS_DIR;
    for (const std::string& input : inputs) {
        // A property that does not hold aborts the process before any report: the input
        // is named, and flushed, first.
        std::printf("[ input    ] %s\n", input.c_str());
        std::fflush(stdout);
        SCOPED_TRACE(input);
        const Bytes bytes = ReadBytes(input);
        EXPECT_EQ(0, LLVMFuzzerTestOneInput(bytes.data(), bytes.size()));
    }
}
