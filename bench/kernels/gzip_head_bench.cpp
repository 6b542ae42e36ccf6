// The head's compression in one process: the serial form against the block form at several
// block counts, on a text head, and the inflation of each back into a head buffer.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <random>
#include <vector>

#include "gz/gzip_blocks.h"

namespace {

const size_t HEAD = 768000;

std::vector<uint8_t> TextHead() {
    static const char* const words[] = {"the ", "quick ", "brown ", "fox ", "jumps ", "over ", "lazy ",
                                        "dog ", "file ", "chunk ", "head\n", "lorem "};
    std::mt19937 random(768);
    std::vector<uint8_t> head;
    while (head.size() < HEAD) {
        for (const char* c = words[random() % 12]; *c && head.size() < HEAD; ++c) head.push_back(static_cast<uint8_t>(*c));
    }
    return head;
}

// Block count 1 is the serial form.
void BM_GzipHead(benchmark::State& state) {
    const std::vector<uint8_t> head = TextHead();
    std::vector<uint8_t> member;
    for (auto _ : state) {
        if (!GzipBlocks(head.data(), head.size(), static_cast<unsigned>(state.range(0)), member)) state.SkipWithError("failed");
        benchmark::DoNotOptimize(member.data());
    }
    state.counters["bytes_out"] = static_cast<double>(member.size());
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * HEAD));
}
BENCHMARK(BM_GzipHead)->Arg(1)->Arg(2)->Arg(4)->Arg(8)->Arg(GzipBlockCount(HEAD))->UseRealTime()->Unit(benchmark::kMillisecond);

void BM_GunzipHead(benchmark::State& state) {
    const std::vector<uint8_t> head = TextHead();
    std::vector<uint8_t> member, out(HEAD);
    GzipBlocks(head.data(), head.size(), static_cast<unsigned>(state.range(0)), member);
    for (auto _ : state) {
        if (!GunzipExact(member.data(), member.size(), out.data(), HEAD)) state.SkipWithError("failed");
        benchmark::DoNotOptimize(out.data());
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * HEAD));
}
BENCHMARK(BM_GunzipHead)->Arg(1)->Arg(GzipBlockCount(HEAD))->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
