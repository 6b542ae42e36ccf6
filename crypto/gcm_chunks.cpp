/*
 * Seals and opens chunks in place through one AES-256-GCM handle. Init has to succeed first, and
 * only once; each Seal or Open then goes through Start, which gives the handle the chunk's nonce
 * and the header MAC before any data passes.
 */
#include "crypto/gcm_chunks.h"

#include <cstring>

CGcmChunks::~CGcmChunks() {
    if (m_handle) m_api.cipher_close(m_handle);
}

bool CGcmChunks::Init(const uint8_t key[32], const uint8_t headerMac[32]) {
    if (m_handle) return false;
    if (m_api.cipher_open(&m_handle, GCRY_CIPHER_AES256, GCRY_CIPHER_MODE_GCM, 0)) return false;
    std::memcpy(m_associated, headerMac, sizeof m_associated);
    return !m_api.cipher_setkey(m_handle, key, 32);
}

bool CGcmChunks::Start(uint64_t index, bool last) {
    // 3 zero bytes, the index in 8 bytes big-endian, the flag.
    uint8_t nonce[12] = {};
    // Index 258 puts 1 in nonce[9] and 2 in nonce[10]. Sealing different bytes under the same
    // index, flag and key would repeat a nonce, which GCM must never do.
    for (int i = 0; i < 8; ++i) nonce[3 + i] = static_cast<uint8_t>(index >> (56 - 8 * i));
    nonce[11] = last ? 1 : 0;
    return m_handle && !m_api.cipher_setiv(m_handle, nonce, sizeof nonce) &&
           !m_api.cipher_authenticate(m_handle, m_associated, sizeof m_associated);
}

bool CGcmChunks::Seal(uint64_t index, bool last, uint8_t* bytes, size_t length, uint8_t tag[16]) {
    return Start(index, last) && !m_api.cipher_encrypt(m_handle, bytes, length, nullptr, 0) &&
           !m_api.cipher_gettag(m_handle, tag, 16);
}

// Decryption comes before the tag check, so after a mismatch the buffer already holds unverified
// bytes.
bool CGcmChunks::Open(uint64_t index, bool last, uint8_t* bytes, size_t length, const uint8_t tag[16]) {
    return Start(index, last) && !m_api.cipher_decrypt(m_handle, bytes, length, nullptr, 0) &&
           !m_api.cipher_checktag(m_handle, tag, 16);
}
