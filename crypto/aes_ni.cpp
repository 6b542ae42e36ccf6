/*
 * Encrypts and decrypts buffers in AES-CBC, chunk by chunk, with the best implementation that both
 * the processor and a settable limit allow. Init makes that choice and prepares the round keys in
 * the form it needs; Seal and Unseal then branch on it, and each works only after an Init for its
 * own direction. Full chunks keep their size and only a shorter last one is padded, so a chunk
 * starts at the same offset in the plain and the sealed buffer.
 */
#include "crypto/aes_ni.h"

#include <cpuid.h>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <cstring>

#include "crypto/aes_ni_x86.h"
#include "crypto/vaes_x86.h"

namespace {

const int BLOCK = 16;
const uint8_t ZERO_VECTOR[BLOCK] = {};
const unsigned XCR0_SSE_AND_AVX_STATE = 0x6;

// The system saves the 256-bit registers on a switch only when it has set these bits.
unsigned long long EnabledRegisterState() {
    unsigned low = 0, high = 0;
    // Register 0 is the one read; without OSXSAVE the instruction itself faults, so the caller
    // tests that bit first.
    __asm__ volatile("xgetbv" : "=a"(low), "=d"(high) : "c"(0));
    return (static_cast<unsigned long long>(high) << 32) | low;
}

AesImplementation DetectBest() {
    unsigned eax = 0, ebx = 0, ecx = 0, edx = 0;
    if (!__get_cpuid(1, &eax, &ebx, &ecx, &edx)) return AES_TABLE;
    if ((ecx & bit_AES) == 0 || (ecx & bit_SSE4_1) == 0) return AES_TABLE;
    // The order of the && matters: xgetbv runs only after OSXSAVE is seen. Both state bits must be
    // set, hence the comparison with the whole mask.
    const bool wideRegisters = (ecx & bit_OSXSAVE) != 0 && (ecx & bit_AVX) != 0 &&
                               (EnabledRegisterState() & XCR0_SSE_AND_AVX_STATE) == XCR0_SSE_AND_AVX_STATE;
    // This call overwrites ecx with the flags of leaf 7, so every test of leaf 1 has to come
    // before it.
    if (!wideRegisters || !__get_cpuid_count(7, 0, &eax, &ebx, &ecx, &edx)) return AES_NI;
    return (ebx & bit_AVX2) != 0 && (ecx & bit_VAES) != 0 ? AES_VAES : AES_NI;
}

AesImplementation LimitFromEnvironment() {
    const char* value = std::getenv("OSTRILAN_AES");
    if (value && std::strcmp(value, "table") == 0) return AES_TABLE;
    if (value && std::strcmp(value, "aes-ni") == 0) return AES_NI;
    // Unset or unknown values set no limit, AES_VAES being the highest choice.
    return AES_VAES;
}

std::atomic<int>& Limit() {
    // The environment is read once, at first use; a later LimitAesImplementation replaces its
    // value.
    static std::atomic<int> limit(LimitFromEnvironment());
    return limit;
}

// The table-driven schedule keeps each word with its first byte on top.
void ScheduleBytes(const uint32_t* words, int rounds, uint8_t* bytes) {
    // Ten rounds give 44 words and 176 bytes; the word 0x01020304 becomes the bytes 01 02 03 04.
    for (int i = 0; i < 4 * (rounds + 1); ++i) {
        bytes[4 * i] = static_cast<uint8_t>(words[i] >> 24);
        bytes[4 * i + 1] = static_cast<uint8_t>(words[i] >> 16);
        bytes[4 * i + 2] = static_cast<uint8_t>(words[i] >> 8);
        bytes[4 * i + 3] = static_cast<uint8_t>(words[i]);
    }
}

}  // namespace

AesImplementation AesBestSupported() {
    static const AesImplementation best = DetectBest();
    return best;
}

bool AesNiSupported() { return AesBestSupported() >= AES_NI; }

// Takes effect at the next Init; a cipher already set up keeps the implementation it chose.
void LimitAesImplementation(AesImplementation highest) { Limit().store(highest); }

AesImplementation ActiveAesImplementation() {
    // Relies on the enum rising from table to AES-NI to VAES: a VAES processor limited to "aes-ni"
    // gives AES_NI, and a limit above the processor's best changes nothing.
    return static_cast<AesImplementation>(std::min<int>(AesBestSupported(), Limit().load()));
}

const char* AesImplementationName(AesImplementation implementation) {
    switch (implementation) {
        case AES_VAES: return "vaes";
        case AES_NI: return "aes-ni";
        default: return "table";
    }
}

CChunkCipher::CChunkCipher(int chunkSize) : m_nChunkSize(chunkSize) {}

int CChunkCipher::Init(int direction, const uint8_t* key, int keyLengthCode) {
    // Cleared first, so a failed second Init leaves the cipher refusing work instead of using the
    // old key.
    m_bReady = false;
    if (m_nChunkSize <= 0) return CIPHER_NOT_READY;
    const int result = m_cipher.Init(CIPHER_CBC, direction, key, keyLengthCode);
    if (result != CIPHER_OK) return result;
    m_nDirection = direction;
    m_bReady = true;
    // The instruction paths count a chunk in 16-byte blocks, so a chunk size such as 100 goes to
    // the tables.
    const bool wholeBlocks = m_nChunkSize % BLOCK == 0;
    m_implementation = wholeBlocks ? ActiveAesImplementation() : AES_TABLE;
    if (m_implementation == AES_TABLE) return CIPHER_OK;

    const int rounds = m_cipher.Rounds();
    if (direction == CIPHER_ENCRYPT) {
        ScheduleBytes(m_cipher.EncryptRoundKeys(), rounds, m_keys);
    } else {
        // The AES decryption instructions need the round keys in an inverted form, which is
        // derived from the encryption schedule.
        uint8_t encryptKeys[sizeof m_keys];
        ScheduleBytes(m_cipher.EncryptRoundKeys(), rounds, encryptKeys);
        aesni::InvertKeys(encryptKeys, rounds, m_keys);
    }
    return CIPHER_OK;
}

int CChunkCipher::Lanes() const {
    switch (m_implementation) {
        case AES_VAES: return vaes::MAX_LANES;
        case AES_NI: return aesni::MAX_LANES;
        default: return 1;
    }
}

int64_t CChunkCipher::Seal(const uint8_t* plain, int64_t count, uint8_t* sealed) const {
    // A cipher set up for decryption gets this same code, while Unseal tells the two cases apart.
    if (!m_bReady || m_nDirection != CIPHER_ENCRYPT) return CIPHER_NOT_READY;
    if (m_implementation == AES_TABLE) return SealWithTables(plain, count, sealed);
    return SealWithInstructions(plain, count, sealed);
}

int CChunkCipher::Unseal(const uint8_t* body, int64_t count, uint8_t* plain) const {
    if (!m_bReady) return CIPHER_NOT_READY;
    if (m_nDirection != CIPHER_DECRYPT) return CIPHER_WRONG_DIRECTION;
    if (m_implementation == AES_TABLE) return UnsealWithTables(body, count, plain);
    UnsealWithInstructions(body, count, plain);
    return CIPHER_OK;
}

int64_t CChunkCipher::SealWithTables(const uint8_t* plain, int64_t count, uint8_t* sealed) const {
    int64_t written = 0;
    // A full chunk's padding block lands where the next chunk begins, so sealed must not be the
    // same memory as plain, and it needs room for one block more even when the last chunk is full.
    for (int64_t offset = 0; offset < count; offset += m_nChunkSize) {
        const int64_t length = std::min<int64_t>(m_nChunkSize, count - offset);
        const int result = m_cipher.EncryptPadded(plain + offset, static_cast<int>(length), sealed + offset);
        if (result < 0) return result;
        // A full chunk is stored without its padding block; the next chunk overwrites it.
        written = offset + (length == m_nChunkSize ? length : result);
    }
    return written;
}

int CChunkCipher::UnsealWithTables(const uint8_t* body, int64_t count, uint8_t* plain) const {
    for (int64_t offset = 0; offset < count; offset += m_nChunkSize) {
        const int64_t length = std::min<int64_t>(m_nChunkSize, count - offset);
        // The length is passed in bits here, while EncryptPadded takes bytes.
        const int result = m_cipher.DecryptBlocks(body + offset, static_cast<int>(8 * length), plain + offset);
        if (result < 0) return result;
    }
    return CIPHER_OK;
}

void CChunkCipher::EncryptLanes(const uint8_t* vector, const uint8_t* const* inputs, uint8_t* const* outputs,
                                int lanes, int64_t blocks) const {
    // All lanes share one vector and one block count, so only chunks of equal length can go
    // together.
    const auto kernel = m_implementation == AES_VAES ? vaes::EncryptCbcLanes : aesni::EncryptCbcLanes;
    kernel(m_keys, m_cipher.Rounds(), vector, inputs, outputs, lanes, static_cast<size_t>(blocks));
}

int64_t CChunkCipher::SealWithInstructions(const uint8_t* plain, int64_t count, uint8_t* sealed) const {
    // With chunks of 4096 and a count of 10010 there are 2 full chunks and a tail of 1818 bytes:
    // 113 whole blocks and 10 bytes, which are padded to one more block. The result is 8192 + 16 *
    // 114 = 10016.
    const int64_t fullChunks = count / m_nChunkSize;
    const int maxLanes = Lanes();
    const uint8_t* inputs[vaes::LANE_LIMIT];
    uint8_t* outputs[vaes::LANE_LIMIT];
    // In CBC each block waits for the one before it, so the speed comes from encrypting several
    // chunks side by side.
    for (int64_t first = 0; first < fullChunks; first += maxLanes) {
        const int lanes = static_cast<int>(std::min<int64_t>(maxLanes, fullChunks - first));
        for (int l = 0; l < lanes; ++l) {
            inputs[l] = plain + (first + l) * m_nChunkSize;
            outputs[l] = sealed + (first + l) * m_nChunkSize;
        }
        EncryptLanes(ZERO_VECTOR, inputs, outputs, lanes, m_nChunkSize / BLOCK);
    }

    const int64_t tailStart = fullChunks * m_nChunkSize;
    const int tail = static_cast<int>(count - tailStart);
    // A count of whole chunks, zero included, gets no padding and keeps its length.
    if (tail == 0) return count;
    const uint8_t* tailPlain = plain + tailStart;
    uint8_t* tailSealed = sealed + tailStart;
    const int wholeBlocks = tail / BLOCK;
    if (wholeBlocks > 0) EncryptLanes(ZERO_VECTOR, &tailPlain, &tailSealed, 1, wholeBlocks);

    uint8_t last[BLOCK];
    // A tail of exactly 16 bytes still gets this block, with no plain bytes in it, and is stored
    // as 32.
    PaddedLastBlock(tailPlain + BLOCK * wholeBlocks, tail % BLOCK, last);
    // The padded block continues the chain: the block before it serves as its vector.
    const uint8_t* chain = wholeBlocks > 0 ? tailSealed + BLOCK * (wholeBlocks - 1) : ZERO_VECTOR;
    const uint8_t* lastInput = last;
    uint8_t* lastOutput = tailSealed + BLOCK * wholeBlocks;
    EncryptLanes(chain, &lastInput, &lastOutput, 1, 1);
    return tailStart + BLOCK * (wholeBlocks + 1);
}

void CChunkCipher::UnsealWithInstructions(const uint8_t* body, int64_t count, uint8_t* plain) const {
    const auto kernel = m_implementation == AES_VAES ? vaes::DecryptCbc : aesni::DecryptCbc;
    // CBC decryption needs only sealed blocks as input, so a single chunk can be worked on in
    // parallel and no lanes are set up. The vector starts from zero again at each chunk, as in
    // SealWithInstructions.
    for (int64_t offset = 0; offset < count; offset += m_nChunkSize) {
        const int64_t length = std::min<int64_t>(m_nChunkSize, count - offset);
        kernel(m_keys, m_cipher.Rounds(), ZERO_VECTOR, body + offset, plain + offset,
               static_cast<size_t>(length / BLOCK));
    }
}
