#include "crypto/aes_ni_x86.h"

#include <immintrin.h>

#include "crypto/chunk_lanes.h"
#include "crypto/cpu_features.h"

// Only these functions use the AES instructions, so the rest of the program stays
// runnable on any x86 processor. The entry points realign the stack because 32-bit
// Windows callers only promise 4-byte alignment.
#define AESNI_INLINE __attribute__((target("aes,sse4.1"), always_inline)) inline
#define AESNI_ENTRY __attribute__((target("aes,sse4.1"), force_align_arg_pointer))

namespace aesni {

namespace {

const int MAX_ROUNDS = 14;
const int PIPELINE = MAX_LANES;  // blocks of one chain decrypted at once; hides the instruction latency

struct Schedule {
    __m128i key[MAX_ROUNDS + 1];
    int rounds;
};

AESNI_INLINE __m128i Load(const uint8_t* p) { return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p)); }

AESNI_INLINE void Store(uint8_t* p, __m128i v) { _mm_storeu_si128(reinterpret_cast<__m128i*>(p), v); }

AESNI_INLINE void LoadSchedule(const uint8_t* keys, int rounds, Schedule& s) {
    s.rounds = rounds;
    for (int r = 0; r <= rounds; ++r) s.key[r] = Load(keys + 16 * r);
}

// One block per lane per step: the lanes are independent chains, so their rounds overlap.
// ROUNDS 0: the schedule's own count, looped; otherwise unrolled at compile time.
template <int LANES, int ROUNDS>
AESNI_INLINE void EncryptLanes(const Schedule& s, __m128i vector, const uint8_t* const* inputs,
                               uint8_t* const* outputs, size_t blocks) {
    __m128i chain[LANES];
#pragma GCC unroll 8
    for (int l = 0; l < LANES; ++l) chain[l] = vector;
    for (size_t b = 0; b < blocks; ++b) {
        const size_t offset = 16 * b;
        __m128i x[LANES];
#pragma GCC unroll 8
        for (int l = 0; l < LANES; ++l) x[l] = _mm_xor_si128(_mm_xor_si128(Load(inputs[l] + offset), chain[l]), s.key[0]);
        const int rounds = ROUNDS ? ROUNDS : s.rounds;
#pragma GCC unroll 14
        for (int r = 1; r < rounds; ++r) {
            const __m128i k = s.key[r];
#pragma GCC unroll 8
            for (int l = 0; l < LANES; ++l) x[l] = _mm_aesenc_si128(x[l], k);
        }
        const __m128i last = s.key[rounds];
#pragma GCC unroll 8
        for (int l = 0; l < LANES; ++l) {
            chain[l] = _mm_aesenclast_si128(x[l], last);
            Store(outputs[l] + offset, chain[l]);
        }
    }
}

AESNI_INLINE __m128i DecryptOne(const Schedule& s, __m128i block) {
    block = _mm_xor_si128(block, s.key[0]);
    for (int r = 1; r < s.rounds; ++r) block = _mm_aesdec_si128(block, s.key[r]);
    return _mm_aesdeclast_si128(block, s.key[s.rounds]);
}

// AES-256, the key size of every stored file, runs unrolled.
template <int LANES>
AESNI_INLINE void EncryptLanesOfSchedule(const Schedule& s, __m128i vector, const uint8_t* const* inputs,
                                      uint8_t* const* outputs, size_t blocks) {
    if (s.rounds == MAX_ROUNDS)
        EncryptLanes<LANES, MAX_ROUNDS>(s, vector, inputs, outputs, blocks);
    else
        EncryptLanes<LANES, 0>(s, vector, inputs, outputs, blocks);
}

// ROUNDS as for EncryptLanes.
template <int ROUNDS>
AESNI_INLINE void DecryptBlocks(const Schedule& s, __m128i previous, const uint8_t* input, uint8_t* output,
                                size_t blocks) {
    const int rounds = ROUNDS ? ROUNDS : s.rounds;
    size_t b = 0;
    for (; b + PIPELINE <= blocks; b += PIPELINE) {
        const uint8_t* in = input + 16 * b;
        uint8_t* out = output + 16 * b;
        __m128i x[PIPELINE];
#pragma GCC unroll 8
        for (int i = 0; i < PIPELINE; ++i) x[i] = _mm_xor_si128(Load(in + 16 * i), s.key[0]);
#pragma GCC unroll 14
        for (int r = 1; r < rounds; ++r) {
            const __m128i k = s.key[r];
#pragma GCC unroll 8
            for (int i = 0; i < PIPELINE; ++i) x[i] = _mm_aesdec_si128(x[i], k);
        }
        const __m128i last = s.key[rounds];
        const __m128i nextPrevious = Load(in + 16 * (PIPELINE - 1));
        // From the top down, so each ciphertext block is read before its place is written.
#pragma GCC unroll 8
        for (int i = PIPELINE - 1; i > 0; --i)
            Store(out + 16 * i, _mm_xor_si128(_mm_aesdeclast_si128(x[i], last), Load(in + 16 * (i - 1))));
        Store(out, _mm_xor_si128(_mm_aesdeclast_si128(x[0], last), previous));
        previous = nextPrevious;
    }
    for (; b < blocks; ++b) {
        const __m128i cipherText = Load(input + 16 * b);
        Store(output + 16 * b, _mm_xor_si128(DecryptOne(s, cipherText), previous));
        previous = cipherText;
    }
}

}  // namespace

AESNI_ENTRY void InvertKeys(const uint8_t* encryptKeys, int rounds, uint8_t* decryptKeys) {
    Store(decryptKeys, Load(encryptKeys + 16 * rounds));
    for (int r = 1; r < rounds; ++r) Store(decryptKeys + 16 * r, _mm_aesimc_si128(Load(encryptKeys + 16 * (rounds - r))));
    Store(decryptKeys + 16 * rounds, Load(encryptKeys));
}

AESNI_ENTRY void EncryptCbcLanes(const uint8_t* keys, int rounds, const uint8_t* vector, const uint8_t* const* inputs,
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
        default: break;
    }
}

AESNI_ENTRY void DecryptCbc(const uint8_t* keys, int rounds, const uint8_t* vector, const uint8_t* input,
                            uint8_t* output, size_t blocks) {
    Schedule s;
    LoadSchedule(keys, rounds, s);
    if (rounds == MAX_ROUNDS)
        DecryptBlocks<MAX_ROUNDS>(s, Load(vector), input, output, blocks);
    else
        DecryptBlocks<0>(s, Load(vector), input, output, blocks);
}

}  // namespace aesni

// This file's row of the chunk cipher.
namespace {

void Schedule(const CBlockCipher& cipher, int direction, uint8_t* keys) {
    chunklanes::Schedule(cipher, direction, aesni::InvertKeys, keys);
}

int64_t Seal(const ChunkKeys& keys, const uint8_t* plain, int64_t count, uint8_t* sealed) {
    return chunklanes::Seal(aesni::EncryptCbcLanes, aesni::MAX_LANES, keys, plain, count, sealed);
}

int Unseal(const ChunkKeys& keys, const uint8_t* body, int64_t count, uint8_t* plain) {
    return chunklanes::Unseal(aesni::DecryptCbc, keys, body, count, plain);
}

}  // namespace

extern const ChunkImplementation CHUNK_AES_NI_ROW = {"aes-ni", aesni::MAX_LANES, CpuHasAesNi, Schedule, Seal, Unseal};
