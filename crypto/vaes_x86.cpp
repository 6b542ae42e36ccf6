/*
 * Encrypts up to sixteen CBC chains side by side and decrypts a single CBC chain with many blocks
 * in flight, two AES blocks to a 256-bit register. Encryption cannot run ahead within a chain,
 * since each block needs the ciphertext before it, so its speed comes from independent lanes;
 * decryption has its whole ciphertext at hand and pipelines one chain. Both entries widen the
 * round keys into a local schedule, then pick a kernel with the rounds fixed at 14 or looped. The
 * row at the end passes these entries to the chunklanes calls.
 */
#include "crypto/vaes_x86.h"

#include <immintrin.h>

#include "crypto/aes_ni_x86.h"
#include "crypto/chunk_lanes.h"
#include "crypto/cpu_features.h"

// As in aes_ni_x86.cpp: only these functions use the wide instructions.
#define VAES_INLINE __attribute__((target("aes,sse4.1,avx2,vaes"), always_inline)) inline
// Entries realign the stack themselves, so a caller that keeps a smaller alignment can still call
// them.
#define VAES_ENTRY __attribute__((target("aes,sse4.1,avx2,vaes"), force_align_arg_pointer))

namespace vaes {

namespace {

const int MAX_ROUNDS = 14;
const int PIPELINE_PAIRS = aesni::MAX_LANES;  // twice as many blocks of one chain in flight

// Room for 14 rounds plus the initial key. A shorter schedule leaves the tail unset, so nothing
// may read past key[rounds].
struct Schedule {
    __m256i key[MAX_ROUNDS + 1];  // each round key in both halves
    int rounds;
};

VAES_INLINE __m128i Load(const uint8_t* p) { return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p)); }

VAES_INLINE void Store(uint8_t* p, __m128i v) { _mm_storeu_si128(reinterpret_cast<__m128i*>(p), v); }

// The two blocks may come from unrelated, unaligned addresses, which is what lets two lanes share
// a register.
VAES_INLINE __m256i LoadPair(const uint8_t* low, const uint8_t* high) {
    return _mm256_inserti128_si256(_mm256_castsi128_si256(Load(low)), Load(high), 1);
}

// Reads 16 * (rounds + 1) bytes of keys, 240 for 14 rounds; rounds must not exceed MAX_ROUNDS or
// the copy runs past the array.
VAES_INLINE void LoadSchedule(const uint8_t* keys, int rounds, Schedule& s) {
    s.rounds = rounds;
    for (int r = 0; r <= rounds; ++r) s.key[r] = _mm256_broadcastsi128_si256(Load(keys + 16 * r));
}

// Lanes 2p and 2p + 1 share pair p; an odd last lane runs in both halves and keeps the low one.
// ROUNDS 0: the schedule's own count, looped; otherwise unrolled at compile time.
template <int LANES, int ROUNDS>
VAES_INLINE void EncryptLanes(const Schedule& s, __m128i vector, const uint8_t* const* inputs,
                              uint8_t* const* outputs, size_t blocks) {
    const int PAIRS = (LANES + 1) / 2;
    const uint8_t* in[2 * PAIRS];
    uint8_t* out[2 * PAIRS];
    // With 5 lanes PAIRS is 3, and slot 5 repeats lane 4, so the last pair loads valid input in
    // both halves.
    for (int l = 0; l < 2 * PAIRS; ++l) {
        in[l] = inputs[l < LANES ? l : LANES - 1];
        out[l] = outputs[l < LANES ? l : LANES - 1];
    }
    __m256i chain[PAIRS];
#pragma GCC unroll 8
    // Every lane starts from the same vector; from the first block on, the chains go their own
    // ways.
    for (int p = 0; p < PAIRS; ++p) chain[p] = _mm256_broadcastsi128_si256(vector);
    for (size_t b = 0; b < blocks; ++b) {
        const size_t offset = 16 * b;
        __m256i x[PAIRS];
#pragma GCC unroll 8
        for (int p = 0; p < PAIRS; ++p)
            x[p] = _mm256_xor_si256(_mm256_xor_si256(LoadPair(in[2 * p] + offset, in[2 * p + 1] + offset), chain[p]),
                                    s.key[0]);
        // With ROUNDS given this is a constant, so the round loop below can be unrolled
        // completely.
        const int rounds = ROUNDS ? ROUNDS : s.rounds;
#pragma GCC unroll 14
        for (int r = 1; r < rounds; ++r) {
            const __m256i k = s.key[r];
#pragma GCC unroll 8
            for (int p = 0; p < PAIRS; ++p) x[p] = _mm256_aesenc_epi128(x[p], k);
        }
        const __m256i last = s.key[rounds];
#pragma GCC unroll 8
        for (int p = 0; p < PAIRS; ++p) {
            // The ciphertext stays in the register as the chaining value of the same lane's next
            // block.
            chain[p] = _mm256_aesenclast_epi128(x[p], last);
            Store(out[2 * p] + offset, _mm256_castsi256_si128(chain[p]));
            // For an odd last lane the high half equals the low one, so it is not stored again.
            if (2 * p + 1 < LANES) Store(out[2 * p + 1] + offset, _mm256_extracti128_si256(chain[p], 1));
        }
    }
}

// AES-256, the key size of every stored file, runs unrolled.
template <int LANES>
VAES_INLINE void EncryptLanesOfSchedule(const Schedule& s, __m128i vector, const uint8_t* const* inputs,
                                      uint8_t* const* outputs, size_t blocks) {
    if (s.rounds == MAX_ROUNDS)
        EncryptLanes<LANES, MAX_ROUNDS>(s, vector, inputs, outputs, blocks);
    else
        EncryptLanes<LANES, 0>(s, vector, inputs, outputs, blocks);
}

// Whole pipelines of blocks, ROUNDS as for EncryptLanes; returns the blocks done and
// leaves in `previous` the ciphertext block before the rest.
template <int ROUNDS>
VAES_INLINE size_t DecryptPipelined(const Schedule& s, __m128i& previous, const uint8_t* input, uint8_t* output,
                                    size_t blocks) {
    const int rounds = ROUNDS ? ROUNDS : s.rounds;
    const size_t step = 2 * PIPELINE_PAIRS;
    size_t b = 0;
    // Stops while fewer than a full step of blocks is left; the caller decrypts those.
    for (; b + step <= blocks; b += step) {
        const uint8_t* in = input + 16 * b;
        uint8_t* out = output + 16 * b;
        __m256i x[PIPELINE_PAIRS];
#pragma GCC unroll 8
        // Loads the step's whole ciphertext before any output is written.
        for (int p = 0; p < PIPELINE_PAIRS; ++p)
            x[p] = _mm256_xor_si256(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(in + 32 * p)), s.key[0]);
#pragma GCC unroll 14
        for (int r = 1; r < rounds; ++r) {
            const __m256i k = s.key[r];
#pragma GCC unroll 8
            for (int p = 0; p < PIPELINE_PAIRS; ++p) x[p] = _mm256_aesdec_epi128(x[p], k);
        }
        const __m256i last = s.key[rounds];
        // The first pair chains across the step's edge: its low block needs the ciphertext before
        // this step, its high block the step's own first block.
        const __m256i firstChain = _mm256_inserti128_si256(_mm256_castsi128_si256(previous), Load(in), 1);
        // Must be read before the stores below, which overwrite this block when input and output
        // are the same buffer.
        const __m128i nextPrevious = Load(in + 16 * (step - 1));
        // From the top down, so each ciphertext block is read before its place is written.
#pragma GCC unroll 8
        for (int p = PIPELINE_PAIRS - 1; p > 0; --p) {
            // Pair p holds blocks 2p and 2p + 1, whose chaining blocks are 2p - 1 and 2p, hence
            // the 16 bytes back. For p = 1, bytes 16 to 47 are blocks 1 and 2, the chain for
            // blocks 2 and 3.
            const __m256i chain = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(in + 32 * p - 16));
            _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + 32 * p),
                                _mm256_xor_si256(_mm256_aesdeclast_epi128(x[p], last), chain));
        }
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(out), _mm256_xor_si256(_mm256_aesdeclast_epi128(x[0], last), firstChain));
        previous = nextPrevious;
    }
    return b;
}

}  // namespace

// The lane count is a template argument of the kernels, so the run-time count has to be mapped to
// one by the switch. A count outside 1 to 16 writes nothing and is not reported.
VAES_ENTRY void EncryptCbcLanes(const uint8_t* keys, int rounds, const uint8_t* vector, const uint8_t* const* inputs,
                                uint8_t* const* outputs, int lanes, size_t blocks) {
    Schedule s;
    LoadSchedule(keys, rounds, s);
    const __m128i iv = Load(vector);
    // One case per lane count keeps each kernel its own registers; folding the cases into a
    // chain of inlined templates measured a third slower.
    switch (lanes) {
        case 1: EncryptLanesOfSchedule<1>(s, iv, inputs, outputs, blocks); break;
        case 2: EncryptLanesOfSchedule<2>(s, iv, inputs, outputs, blocks); break;
        case 3: EncryptLanesOfSchedule<3>(s, iv, inputs, outputs, blocks); break;
        case 4: EncryptLanesOfSchedule<4>(s, iv, inputs, outputs, blocks); break;
        case 5: EncryptLanesOfSchedule<5>(s, iv, inputs, outputs, blocks); break;
        case 6: EncryptLanesOfSchedule<6>(s, iv, inputs, outputs, blocks); break;
        case 7: EncryptLanesOfSchedule<7>(s, iv, inputs, outputs, blocks); break;
        case 8: EncryptLanesOfSchedule<8>(s, iv, inputs, outputs, blocks); break;
        case 9: EncryptLanesOfSchedule<9>(s, iv, inputs, outputs, blocks); break;
        case 10: EncryptLanesOfSchedule<10>(s, iv, inputs, outputs, blocks); break;
        case 11: EncryptLanesOfSchedule<11>(s, iv, inputs, outputs, blocks); break;
        case 12: EncryptLanesOfSchedule<12>(s, iv, inputs, outputs, blocks); break;
        case 13: EncryptLanesOfSchedule<13>(s, iv, inputs, outputs, blocks); break;
        case 14: EncryptLanesOfSchedule<14>(s, iv, inputs, outputs, blocks); break;
        case 15: EncryptLanesOfSchedule<15>(s, iv, inputs, outputs, blocks); break;
        case 16: EncryptLanesOfSchedule<16>(s, iv, inputs, outputs, blocks); break;
        default: break;
    }
}

// The aesdec instructions follow the equivalent inverse cipher, so keys must hold the inverted
// decryption schedule, not the encryption one.
VAES_ENTRY void DecryptCbc(const uint8_t* keys, int rounds, const uint8_t* vector, const uint8_t* input,
                           uint8_t* output, size_t blocks) {
    Schedule s;
    LoadSchedule(keys, rounds, s);
    __m128i previous = Load(vector);
    const size_t done = rounds == MAX_ROUNDS ? DecryptPipelined<MAX_ROUNDS>(s, previous, input, output, blocks)
                                             : DecryptPipelined<0>(s, previous, input, output, blocks);
    // The rest continues from the last ciphertext block of the pipelined part. If not even one
    // step fitted, previous is still the caller's vector and the whole input goes this way.
    if (done < blocks) {
        uint8_t chain[16];
        Store(chain, previous);
        aesni::DecryptCbc(keys, rounds, chain, input + 16 * done, output + 16 * done, blocks - done);
    }
}

}  // namespace vaes

// This file's row of the chunk cipher.
namespace {

// The kernels here take the same key layout as the AES-NI ones, so the AES-NI inversion serves
// both.
void Schedule(const CBlockCipher& cipher, int direction, uint8_t* keys) {
    chunklanes::Schedule(cipher, direction, aesni::InvertKeys, keys);
}

int64_t Seal(const ChunkKeys& keys, const uint8_t* plain, int64_t count, uint8_t* sealed) {
    return chunklanes::Seal(vaes::EncryptCbcLanes, vaes::MAX_LANES, keys, plain, count, sealed);
}

// Passes no lane count, unlike Seal: DecryptCbc finds its parallel blocks inside one chain.
int Unseal(const ChunkKeys& keys, const uint8_t* body, int64_t count, uint8_t* plain) {
    return chunklanes::Unseal(vaes::DecryptCbc, keys, body, count, plain);
}

}  // namespace

// A namespace-scope const is local to its file by default; extern lets other files link to the
// row. The initialiser is positional and must follow the field order of ChunkImplementation.
extern const ChunkImplementation CHUNK_VAES_ROW = {"vaes", vaes::MAX_LANES, CpuHasVaes, Schedule, Seal, Unseal};
