// CBC throughput of the block cipher and the time to seal and unseal the largest file the
// whole-file container takes (one byte below the head-encryption threshold).
#include <benchmark/benchmark.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "crypto/block_cipher.h"
#include "crypto/file_cipher.h"

namespace {

const int CHUNK = CHUNK_SIZE_KB * 1024;
const int64_t LARGEST_CONTAINER_FILE = 30485760 - 1;
const int SIGNATURE[SIGNATURE_LENGTH] = {2, 0, 2, 6, 1, 2, 2, 2, 0, 4, 3, 0, 1, 5, 0, 0, 0, 0, 0};

// The fixed start value gives the same bytes in every run, so results stay comparable. The state
// wraps at 32 bits, and its top byte is used because the low bits of such a generator repeat after
// short periods.
std::vector<uint8_t> Noise(size_t n) {
    std::vector<uint8_t> bytes(n);
    uint32_t state = 12345;
    for (auto& b : bytes) {
        state = state * 1664525u + 1013904223u;
        b = static_cast<uint8_t>(state >> 24);
    }
    return bytes;
}

// The static vector is built once and lives until the program ends, so the pointer stays valid.
// Its 32 bytes are the 256 bits the ciphers are set up with.
const uint8_t* Key() {
    static const std::vector<uint8_t> key = Noise(32);
    return key.data();
}

// Linux gives ru_maxrss in kilobytes. It is the peak of the whole process and never falls, so
// benchmarks run earlier count too.
double PeakResidentMB() {
    struct rusage usage {};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss / 1024.0;
}

void BM_CbcEncryptChunk(benchmark::State& state) {
    CBlockCipher cipher;
    // Set up outside the loop, so the key schedule is not timed.
    cipher.Init(CIPHER_CBC, CIPHER_ENCRYPT, Key(), CIPHER_KEY_256);
    const std::vector<uint8_t> plain = Noise(CHUNK);
    // The extra 16 bytes leave room for the padding.
    std::vector<uint8_t> sealed(CHUNK + 16);
    for (auto _ : state) {
        benchmark::DoNotOptimize(cipher.EncryptPadded(plain.data(), CHUNK, sealed.data()));
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(state.iterations() * CHUNK);
}
BENCHMARK(BM_CbcEncryptChunk);

void BM_CbcDecryptChunk(benchmark::State& state) {
    CBlockCipher cipher;
    cipher.Init(CIPHER_CBC, CIPHER_DECRYPT, Key(), CIPHER_KEY_256);
    const std::vector<uint8_t> sealed = Noise(CHUNK);
    std::vector<uint8_t> plain(CHUNK);
    for (auto _ : state) {
        // The length is in bits here, 8 * CHUNK for a buffer of CHUNK bytes, while EncryptPadded
        // above is given bytes. Noise serves as input because CBC decryption does the same work on
        // whatever blocks it gets.
        benchmark::DoNotOptimize(cipher.DecryptBlocks(sealed.data(), 8 * CHUNK, plain.data()));
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(state.iterations() * CHUNK);
}
BENCHMARK(BM_CbcDecryptChunk);

// A file of the largest container size in a folder of its own, removed afterwards.
class BenchFile {
public:
    BenchFile() {
        // The process id keeps runs made at the same time out of each other's folder.
        m_folder = std::filesystem::temp_directory_path() / ("ostrilan-bench-" + std::to_string(::getpid()));
        std::filesystem::create_directories(m_folder);
        m_path = (m_folder / "media.bin").string();
        // Written a stretch at a time, so the peak memory counter shows the engine alone.
        const std::vector<uint8_t> stretch = Noise(1 << 20);
        std::FILE* file = std::fopen(m_path.c_str(), "wb");
        if (!file) return;
        // The 30,485,759 bytes take 29 full stretches of 1,048,576 and a last one of 77,055; the
        // final subtraction takes left below zero, which ends the loop.
        for (int64_t left = LARGEST_CONTAINER_FILE; left > 0; left -= static_cast<int64_t>(stretch.size())) {
            const size_t n = static_cast<size_t>(std::min<int64_t>(left, static_cast<int64_t>(stretch.size())));
            std::fwrite(stretch.data(), 1, n, file);
        }
        std::fclose(file);
    }
    ~BenchFile() {
        std::error_code ec;
        // The overload with an error code reports a failed removal instead of throwing it out of
        // the destructor.
        std::filesystem::remove_all(m_folder, ec);
    }
    const std::string& Path() const { return m_path; }

private:
    std::filesystem::path m_folder;
    std::string m_path;
};

int Seal(const std::string& path) {
    CFileCipher cipher;
    cipher.SetChunkSizeKB(CHUNK_SIZE_KB);
    return cipher.EncryptFile(path, "benchmark", SIGNATURE);
}

// Uses the password, signature and chunk size of Seal, so RunOnFile can pair the two in either
// order.
int Unseal(const std::string& path) {
    CFileCipher cipher;
    cipher.SetChunkSizeKB(CHUNK_SIZE_KB);
    return cipher.DecryptFile(path, "benchmark", SIGNATURE);
}

// Times `timed` on the file; `restore` brings it back between iterations, untimed.
void RunOnFile(benchmark::State& state, int (*timed)(const std::string&), int (*restore)(const std::string&),
               bool startSealed) {
    BenchFile file;
    // A timed unseal needs a sealed file from its first iteration on; later ones get it from
    // restore.
    if (startSealed && Seal(file.Path()) != FC_OK) {
        state.SkipWithError("cannot seal the benchmark file");
        return;
    }
    for (auto _ : state) {
        if (timed(file.Path()) != FC_OK) {
            // SkipWithError does not leave a range-based loop by itself, hence the break.
            state.SkipWithError("operation failed");
            break;
        }
        state.PauseTiming();
        const int restored = restore(file.Path());
        state.ResumeTiming();
        if (restored != FC_OK) {
            state.SkipWithError("cannot restore the benchmark file");
            break;
        }
    }
    state.SetBytesProcessed(state.iterations() * LARGEST_CONTAINER_FILE);
    // The peak includes the untimed restore step, so it does not belong to the timed operation
    // alone.
    state.counters["peak_rss_MB"] = PeakResidentMB();
}

// Real time is used because file work waits on the disk, which CPU time would leave out.
void BM_SealFile29MB(benchmark::State& state) { RunOnFile(state, Seal, Unseal, false); }
BENCHMARK(BM_SealFile29MB)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_UnsealFile29MB(benchmark::State& state) { RunOnFile(state, Unseal, Seal, true); }
BENCHMARK(BM_UnsealFile29MB)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
