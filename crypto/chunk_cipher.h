#pragma once
// The container's chunks through the cipher: whole chunks, each a CBC message of its own from
// the zero vector. One table holds a row per implementation (the table-driven CBlockCipher,
// AES-NI, VAES), slowest first; the fastest row this processor runs is taken at run time. Every
// row gives the same bytes; only the speed differs. A new implementation is a file of its own
// that defines its row, and that row in the table.
#include <cstdint>

#include "crypto/block_cipher.h"

// What a row's functions get: the keyed cipher and, for the instruction rows, its schedule.
struct ChunkKeys {
    const CBlockCipher* cipher;
    const uint8_t* schedule;  // (rounds + 1) round keys in byte order, for the key's direction
    int rounds;
    int chunkSize;  // a multiple of 16 bytes for every row but the table-driven one
};

struct ChunkImplementation {
    const char* name;  // as OSTRILAN_AES names it
    int lanes;         // chunks sealed side by side
    bool (*supported)();
    // Fills ChunkKeys::schedule (15 blocks of room) from the keyed cipher; none for the tables.
    void (*schedule)(const CBlockCipher& cipher, int direction, uint8_t* keys);
    // As CChunkCipher::Seal and Unseal; `count` bytes from a chunk boundary.
    int64_t (*seal)(const ChunkKeys& keys, const uint8_t* plain, int64_t count, uint8_t* sealed);
    int (*unseal)(const ChunkKeys& keys, const uint8_t* body, int64_t count, uint8_t* plain);
};

// Rows of the table by index, which also orders them from slowest to fastest.
enum AesImplementation { AES_TABLE = 0, AES_NI = 1, AES_VAES = 2 };
int ChunkImplementationCount();
const ChunkImplementation& ChunkImplementationAt(AesImplementation implementation);

// The fastest row this processor (and its system) can run.
AesImplementation AesBestSupported();
bool AesNiSupported();
// Caps the row that new CChunkCiphers take: AES_TABLE forces the table-driven path, AES_NI the
// 128-bit instructions. The cap starts from OSTRILAN_AES in the environment (a row's name; read
// once), and is absent without it.
void LimitAesImplementation(AesImplementation highest);
// The fastest supported row within the cap.
AesImplementation ActiveAesImplementation();
const char* AesImplementationName(AesImplementation implementation);

class CChunkCipher {
public:
    // Chunk sizes that are not a multiple of 16 bytes take the table-driven row.
    explicit CChunkCipher(int chunkSize);

    // CBC with a zero vector; the row is fixed here. Returns a CIPHER_* code,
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
    ChunkKeys Keys() const;

    CBlockCipher m_cipher;
    int m_nChunkSize;
    int m_nDirection = CIPHER_ENCRYPT;
    bool m_bReady = false;
    AesImplementation m_implementation = AES_TABLE;
    uint8_t m_keys[15 * 16] = {};
};
