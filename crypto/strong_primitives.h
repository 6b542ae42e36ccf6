#pragma once
// The strong container's primitives over libgcrypt: Argon2id, HMAC-SHA256 and HKDF-SHA256
// (RFC 5869) on it. Each returns a code; none keeps a secret beyond its call.
#include <cstddef>
#include <cstdint>

#include "crypto/gcrypt_api.h"

enum KdfResult { KDF_OK = 0, KDF_LOW_MEMORY = 1, KDF_ERROR = 2 };

struct Argon2Input {
    const void* password;
    size_t passwordLength;
    const void* salt;
    size_t saltLength;
    const void* secret = nullptr;  // RFC 9106's K, empty in the container
    size_t secretLength = 0;
    const void* associated = nullptr;  // RFC 9106's X, empty in the container
    size_t associatedLength = 0;
};

// Argon2id, version 0x13: `passes` over `memoryKiB` KiB in `lanes` lanes, each lane on a
// thread of ours. A memory the system does not give is KDF_LOW_MEMORY.
int Argon2id(const GcryptApi& api, const Argon2Input& input, unsigned long memoryKiB, unsigned long passes,
             unsigned long lanes, uint8_t* out, size_t outLength);

const size_t SHA256_SIZE = 32;

// HMAC-SHA256 of the concatenation of up to two parts (the second may be empty).
bool HmacSha256(const GcryptApi& api, const void* key, size_t keyLength, const void* data, size_t dataLength,
                const void* more, size_t moreLength, uint8_t mac[SHA256_SIZE]);

// HKDF-SHA256, extract then expand; outLength at most 255 * 32.
bool HkdfSha256(const GcryptApi& api, const void* input, size_t inputLength, const void* salt, size_t saltLength,
                const void* info, size_t infoLength, uint8_t* out, size_t outLength);

// Equal bytes, in a time that does not depend on where they differ.
bool SameBytesConstantTime(const uint8_t* a, const uint8_t* b, size_t n);
