#pragma once
// The strong container's chunks: AES-256-GCM under one file key, the nonce the chunk's index
// and a last-chunk flag, the header MAC as every chunk's associated data.
#include <cstddef>
#include <cstdint>

#include "crypto/gcrypt_api.h"

class CGcmChunks {
public:
    explicit CGcmChunks(const GcryptApi& api) : m_api(api) {}
    ~CGcmChunks();
    CGcmChunks(const CGcmChunks&) = delete;
    CGcmChunks& operator=(const CGcmChunks&) = delete;

    // The 32-byte file key and the 32-byte header MAC, kept for every chunk.
    bool Init(const uint8_t key[32], const uint8_t headerMac[32]);
    // Seals `length` bytes in place and writes their 16-byte tag.
    bool Seal(uint64_t index, bool last, uint8_t* bytes, size_t length, uint8_t tag[16]);
    // Opens `length` bytes in place; false when the tag does not check, and then the
    // bytes must not be used.
    bool Open(uint64_t index, bool last, uint8_t* bytes, size_t length, const uint8_t tag[16]);

private:
    bool Start(uint64_t index, bool last);

    const GcryptApi& m_api;
    gcry_cipher_hd_t m_handle = nullptr;
    uint8_t m_associated[32] = {};
};
