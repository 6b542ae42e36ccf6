// Sealing speed of the two AES paths against memcpy of the same bytes.
#include <benchmark/benchmark.h>

#include <cstring>
#include <vector>

#include "crypto/aes_ni_x86.h"
#include "crypto/chunk_cipher.h"
#include "crypto/vaes_x86.h"

namespace {

const int CHUNK = 179200;
// 2867200 bytes, sixteen whole chunks. SealLanes divides it into lanes and relies on it being a
// multiple of CHUNK.
const int64_t RUN = 16 * CHUNK;         // what the container moves per read and write
const int64_t LARGE = 29 * 1024 * 1024;  // a whole small file, larger than the caches
// The array has 33 bytes because the literal brings its terminating zero; a 256-bit key is the 32
// before it.
const uint8_t KEY[33] = "5f4dCC3B5aA765D61D8327deb882cf99";
const uint8_t ZERO_VECTOR[16] = {};

// The 16 spare bytes leave room for one more AES block, as the output buffers take their size from
// this vector. The pattern starts 7, 138, 13 and repeats every 256 bytes.
std::vector<uint8_t> Filled(int64_t n) {
    std::vector<uint8_t> bytes(static_cast<size_t>(n + 16));
    for (size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<uint8_t>(i * 131 + 7);
    return bytes;
}

void Finish(benchmark::State& state, int64_t bytes) {
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * bytes);
}

void BM_Memcpy(benchmark::State& state) {
    const int64_t n = state.range(0);
    std::vector<uint8_t> from = Filled(n), to(from.size());
    for (auto _ : state) {
        std::memcpy(to.data(), from.data(), static_cast<size_t>(n));
        // Without these two calls the compiler could see that nobody reads the copy and drop it
        // from the loop.
        benchmark::DoNotOptimize(to.data());
        benchmark::ClobberMemory();
    }
    Finish(state, n);
}

// The limit is a setting outside the cipher, so it is narrowed only while the cipher is built and
// keyed, then put back to AES_VAES. The benchmark measures the requested path only if the cipher
// settles on it by the end of Init.
CChunkCipher Keyed(AesImplementation implementation, int direction) {
    LimitAesImplementation(implementation);
    CChunkCipher cipher(CHUNK);
    cipher.Init(direction, KEY, CIPHER_KEY_256);
    LimitAesImplementation(AES_VAES);
    return cipher;
}

void Seal(benchmark::State& state, AesImplementation implementation) {
    // The comparison needs the enumerators to be ordered from the least to the most demanding
    // path. SkipWithError only marks the run, so the return is what keeps the unsupported path
    // from being executed.
    if (implementation > AesBestSupported()) return state.SkipWithError("not on this processor");
    const int64_t n = state.range(0);
    // Keyed before the loop, so the key set-up is not part of the measured time.
    const CChunkCipher cipher = Keyed(implementation, CIPHER_ENCRYPT);
    std::vector<uint8_t> plain = Filled(n), sealed(plain.size());
    for (auto _ : state) {
        benchmark::DoNotOptimize(cipher.Seal(plain.data(), n, sealed.data()));
        benchmark::ClobberMemory();
    }
    Finish(state, n);
}

void Unseal(benchmark::State& state, AesImplementation implementation) {
    if (implementation > AesBestSupported()) return state.SkipWithError("not on this processor");
    const int64_t n = state.range(0);
    const CChunkCipher cipher = Keyed(implementation, CIPHER_DECRYPT);
    // The body is the fill pattern, not sealed output. That is enough for timing, because the
    // result goes only to DoNotOptimize and the plain bytes are not looked at.
    std::vector<uint8_t> body = Filled(n), plain(body.size());
    for (auto _ : state) {
        benchmark::DoNotOptimize(cipher.Unseal(body.data(), n, plain.data()));
        benchmark::ClobberMemory();
    }
    Finish(state, n);
}

void BM_TableSeal(benchmark::State& state) { Seal(state, AES_TABLE); }
void BM_TableUnseal(benchmark::State& state) { Unseal(state, AES_TABLE); }
void BM_AesNiSeal(benchmark::State& state) { Seal(state, AES_NI); }
void BM_AesNiUnseal(benchmark::State& state) { Unseal(state, AES_NI); }
void BM_VaesSeal(benchmark::State& state) { Seal(state, AES_VAES); }
void BM_VaesUnseal(benchmark::State& state) { Unseal(state, AES_VAES); }

// The kernels alone with a given number of lanes: 1 is one CBC chain, each block waiting for the last.
using LaneKernel = void (*)(const uint8_t*, int, const uint8_t*, const uint8_t* const*, uint8_t* const*, int, size_t);

// Calls a kernel directly, without CChunkCipher. The lane count must not exceed vaes::LANE_LIMIT,
// which sizes the pointer arrays, and must divide 16, or the chunks left over would still be
// counted as processed by Finish.
void SealLanes(benchmark::State& state, LaneKernel kernel, AesImplementation needs) {
    if (needs > AesBestSupported()) return state.SkipWithError("not on this processor");
    const int lanes = static_cast<int>(state.range(0));
    CBlockCipher cipher;
    // This cipher encrypts nothing here; it only expands the key and supplies the number of
    // rounds.
    cipher.Init(CIPHER_CBC, CIPHER_ENCRYPT, KEY, CIPHER_KEY_256);
    // AES-256 has 14 rounds and needs one round key more than that: 15 keys of 16 bytes, which are
    // the 60 words copied below.
    uint8_t keys[15 * 16];
    // Writes each word with its high byte first, the byte order of AES: 0x01020304 is stored as 01
    // 02 03 04, whatever the order of the processor.
    for (int i = 0; i < 60; ++i)
        for (int b = 0; b < 4; ++b) keys[4 * i + b] = static_cast<uint8_t>(cipher.EncryptRoundKeys()[i] >> (24 - 8 * b));
    std::vector<uint8_t> plain = Filled(RUN), sealed(plain.size());
    // Every lane count covers the same 16 chunks: 4 lanes make 4 groups, 16 lanes make one. The
    // speeds can therefore be compared directly.
    const int groups = static_cast<int>(RUN / CHUNK) / lanes;
    for (auto _ : state) {
        for (int g = 0; g < groups; ++g) {
            const uint8_t* inputs[vaes::LANE_LIMIT];
            uint8_t* outputs[vaes::LANE_LIMIT];
            for (int l = 0; l < lanes; ++l) {
                // Lanes take neighbouring chunks: with 4 lanes, lane 1 of group 2 works on chunk
                // 9.
                inputs[l] = plain.data() + (g * lanes + l) * CHUNK;
                outputs[l] = sealed.data() + (g * lanes + l) * CHUNK;
            }
            // The length is in blocks, 11200 for each lane, and every lane starts from the same
            // zero vector.
            kernel(keys, cipher.Rounds(), ZERO_VECTOR, inputs, outputs, lanes, CHUNK / 16);
        }
        benchmark::ClobberMemory();
    }
    Finish(state, RUN);
}

void BM_AesNiSealLanes(benchmark::State& state) { SealLanes(state, aesni::EncryptCbcLanes, AES_NI); }
void BM_VaesSealLanes(benchmark::State& state) { SealLanes(state, vaes::EncryptCbcLanes, AES_VAES); }

}  // namespace

BENCHMARK(BM_Memcpy)->Arg(RUN)->Arg(LARGE);
BENCHMARK(BM_TableSeal)->Arg(RUN);
BENCHMARK(BM_TableUnseal)->Arg(RUN);
BENCHMARK(BM_AesNiSeal)->Arg(RUN)->Arg(LARGE);
BENCHMARK(BM_AesNiUnseal)->Arg(RUN)->Arg(LARGE);
BENCHMARK(BM_VaesSeal)->Arg(RUN)->Arg(LARGE);
BENCHMARK(BM_VaesUnseal)->Arg(RUN)->Arg(LARGE);
// Here the argument is the number of lanes, not a byte count as above.
BENCHMARK(BM_AesNiSealLanes)->Arg(1)->Arg(2)->Arg(4)->Arg(8);
BENCHMARK(BM_VaesSealLanes)->Arg(2)->Arg(4)->Arg(8)->Arg(16);

BENCHMARK_MAIN();
