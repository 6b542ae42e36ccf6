#include "crypto/aes_ni.h"

#include <cpuid.h>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <cstring>

#include "crypto/aes_ni_x86.h"

namespace {

const int BLOCK = 16;
const uint8_t ZERO_VECTOR[BLOCK] = {};

bool DetectAesNi() {
    unsigned eax = 0, ebx = 0, ecx = 0, edx = 0;
    if (!__get_cpuid(1, &eax, &ebx, &ecx, &edx)) return false;
    return (ecx & bit_AES) != 0 && (ecx & bit_SSE4_1) != 0;
}

bool AllowedByEnvironment() {
    const char* value = std::getenv("OSTRILAN_AES");
    return !(value && std::strcmp(value, "table") == 0);
}

std::atomic<bool>& Allowed() {
    static std::atomic<bool> allowed(AllowedByEnvironment());
    return allowed;
}

// The table-driven schedule keeps each word with its first byte on top.
void ScheduleBytes(const uint32_t* words, int rounds, uint8_t* bytes) {
    for (int i = 0; i < 4 * (rounds + 1); ++i) {
        bytes[4 * i] = static_cast<uint8_t>(words[i] >> 24);
        bytes[4 * i + 1] = static_cast<uint8_t>(words[i] >> 16);
        bytes[4 * i + 2] = static_cast<uint8_t>(words[i] >> 8);
        bytes[4 * i + 3] = static_cast<uint8_t>(words[i]);
    }
}

}  // namespace

bool AesNiSupported() {
    static const bool supported = DetectAesNi();
    return supported;
}

void SetAesNiAllowed(bool allowed) { Allowed().store(allowed); }

AesImplementation ActiveAesImplementation() { return AesNiSupported() && Allowed().load() ? AES_NI : AES_TABLE; }

const char* AesImplementationName(AesImplementation implementation) {
    return implementation == AES_NI ? "aes-ni" : "table";
}

CChunkCipher::CChunkCipher(int chunkSize) : m_nChunkSize(chunkSize) {}

int CChunkCipher::Init(int direction, const uint8_t* key, int keyLengthCode) {
    m_bReady = false;
    const int result = m_cipher.Init(CIPHER_CBC, direction, key, keyLengthCode);
    if (result != CIPHER_OK) return result;
    m_nDirection = direction;
    m_bReady = true;
    const bool wholeBlocks = m_nChunkSize > 0 && m_nChunkSize % BLOCK == 0;
    m_implementation = wholeBlocks ? ActiveAesImplementation() : AES_TABLE;
    if (m_implementation != AES_NI) return CIPHER_OK;

    const int rounds = m_cipher.Rounds();
    if (direction == CIPHER_ENCRYPT) {
        ScheduleBytes(m_cipher.EncryptRoundKeys(), rounds, m_keys);
    } else {
        uint8_t encryptKeys[sizeof m_keys];
        ScheduleBytes(m_cipher.EncryptRoundKeys(), rounds, encryptKeys);
        aesni::InvertKeys(encryptKeys, rounds, m_keys);
    }
    return CIPHER_OK;
}

int64_t CChunkCipher::Seal(const uint8_t* plain, int64_t count, uint8_t* sealed) const {
    if (!m_bReady || m_nDirection != CIPHER_ENCRYPT) return CIPHER_NOT_READY;
    if (m_implementation == AES_NI) return SealWithAesNi(plain, count, sealed);
    return SealWithTables(plain, count, sealed);
}

int CChunkCipher::Unseal(const uint8_t* body, int64_t count, uint8_t* plain) const {
    if (!m_bReady) return CIPHER_NOT_READY;
    if (m_nDirection != CIPHER_DECRYPT) return CIPHER_WRONG_DIRECTION;
    if (m_implementation != AES_NI) return UnsealWithTables(body, count, plain);
    UnsealWithAesNi(body, count, plain);
    return CIPHER_OK;
}

int64_t CChunkCipher::SealWithTables(const uint8_t* plain, int64_t count, uint8_t* sealed) const {
    int64_t written = 0;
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
        const int result = m_cipher.DecryptBlocks(body + offset, static_cast<int>(8 * length), plain + offset);
        if (result < 0) return result;
    }
    return CIPHER_OK;
}

int64_t CChunkCipher::SealWithAesNi(const uint8_t* plain, int64_t count, uint8_t* sealed) const {
    const int rounds = m_cipher.Rounds();
    const int64_t fullChunks = count / m_nChunkSize;
    const size_t chunkBlocks = static_cast<size_t>(m_nChunkSize / BLOCK);
    const uint8_t* inputs[aesni::MAX_LANES];
    uint8_t* outputs[aesni::MAX_LANES];
    for (int64_t first = 0; first < fullChunks; first += aesni::MAX_LANES) {
        const int lanes = static_cast<int>(std::min<int64_t>(aesni::MAX_LANES, fullChunks - first));
        for (int l = 0; l < lanes; ++l) {
            inputs[l] = plain + (first + l) * m_nChunkSize;
            outputs[l] = sealed + (first + l) * m_nChunkSize;
        }
        aesni::EncryptCbcLanes(m_keys, rounds, ZERO_VECTOR, inputs, outputs, lanes, chunkBlocks);
    }

    const int64_t tailStart = fullChunks * m_nChunkSize;
    const int tail = static_cast<int>(count - tailStart);
    if (tail == 0) return count;
    const uint8_t* tailPlain = plain + tailStart;
    uint8_t* tailSealed = sealed + tailStart;
    const int wholeBlocks = tail / BLOCK;
    aesni::EncryptCbcLanes(m_keys, rounds, ZERO_VECTOR, &tailPlain, &tailSealed, 1, static_cast<size_t>(wholeBlocks));

    const int pad = BLOCK - tail % BLOCK;
    uint8_t last[BLOCK];
    std::memcpy(last, tailPlain + BLOCK * wholeBlocks, BLOCK - pad);
    std::memset(last + BLOCK - pad, pad, pad);
    // The padded block continues the chain: the block before it serves as its vector.
    const uint8_t* chain = wholeBlocks > 0 ? tailSealed + BLOCK * (wholeBlocks - 1) : ZERO_VECTOR;
    const uint8_t* lastInput = last;
    uint8_t* lastOutput = tailSealed + BLOCK * wholeBlocks;
    aesni::EncryptCbcLanes(m_keys, rounds, chain, &lastInput, &lastOutput, 1, 1);
    return tailStart + BLOCK * (wholeBlocks + 1);
}

void CChunkCipher::UnsealWithAesNi(const uint8_t* body, int64_t count, uint8_t* plain) const {
    const int rounds = m_cipher.Rounds();
    for (int64_t offset = 0; offset < count; offset += m_nChunkSize) {
        const int64_t length = std::min<int64_t>(m_nChunkSize, count - offset);
        aesni::DecryptCbc(m_keys, rounds, ZERO_VECTOR, body + offset, plain + offset,
                          static_cast<size_t>(length / BLOCK));
    }
}
