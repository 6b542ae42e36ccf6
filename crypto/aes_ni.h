#pragma once
// The container's chunk runs through AES-NI when the processor has it (two blocks per
// instruction with VAES), through the table-driven CBlockCipher otherwise. Every path
// gives the same bytes; only the speed differs.
#include <cstdint>

#include "crypto/block_cipher.h"

// Ordered from slowest to fastest.
enum AesImplementation { AES_TABLE = 0, AES_NI = 1, AES_VAES = 2 };

// The fastest implementation this processor (and its system) can run.
AesImplementation AesBestSupported();
bool AesNiSupported();
// Caps the implementation that new CChunkCiphers take: AES_TABLE forces the table-driven
// path, AES_NI the 128-bit instructions. The cap starts from OSTRILAN_AES in the environment
// ("table", "aes-ni" or "vaes"; read once), and is absent without it.
void LimitAesImplementation(AesImplementation highest);
AesImplementation ActiveAesImplementation();
const char* AesImplementationName(AesImplementation implementation);

// A run of whole chunks, each sealed as a CBC message of its own from the zero vector,
// as the container stores them. Several chunks go through the cipher side by side.
class CChunkCipher {
public:
    // Chunk sizes that are not a multiple of 16 bytes take the table-driven path.
    explicit CChunkCipher(int chunkSize);

    // CBC with a zero vector; the implementation is fixed here. Returns a CIPHER_* code,
    // CIPHER_NOT_READY for a chunk size below one byte.
    int Init(int direction, const uint8_t* key, int keyLengthCode);
    // Seals `count` plain bytes that start on a chunk boundary: full chunks keep their length,
    // a last partial chunk gets PKCS #7 padding. `sealed` holds count + 16 bytes.
    // Returns the sealed byte count, or a negative CIPHER_* code when not ready for encryption.
    int64_t Seal(const uint8_t* plain, int64_t count, uint8_t* sealed) const;
    // Unseals `count` body bytes that start on a chunk boundary; a partial block at the end of a
    // chunk is left out, no padding is removed. `plain` may be `body`. Returns CIPHER_OK or a
    // negative CIPHER_* code when not ready for decryption.
    int Unseal(const uint8_t* body, int64_t count, uint8_t* plain) const;

    AesImplementation Implementation() const { return m_implementation; }

private:
    // How many chunks Seal takes through the cipher at once.
    int Lanes() const;
    int64_t SealWithTables(const uint8_t* plain, int64_t count, uint8_t* sealed) const;
    int UnsealWithTables(const uint8_t* body, int64_t count, uint8_t* plain) const;
    int64_t SealWithInstructions(const uint8_t* plain, int64_t count, uint8_t* sealed) const;
    void UnsealWithInstructions(const uint8_t* body, int64_t count, uint8_t* plain) const;
    void EncryptLanes(const uint8_t* vector, const uint8_t* const* inputs, uint8_t* const* outputs, int lanes,
                      int64_t blocks) const;

    CBlockCipher m_cipher;
    int m_nChunkSize;
    int m_nDirection = CIPHER_ENCRYPT;
    bool m_bReady = false;
    AesImplementation m_implementation = AES_TABLE;
    uint8_t m_keys[15 * 16] = {};  // instruction schedule for the direction, in byte order
};
