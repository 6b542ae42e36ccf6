#pragma once
// AES (FIPS-197), table-driven, with ECB and CBC buffer operations.
#include <cstdint>
#include <cstring>

enum {
    CIPHER_OK = 0,
    CIPHER_BAD_MODE = -1,
    CIPHER_BAD_DIRECTION = -2,
    CIPHER_BAD_KEY_LENGTH = -3,
    CIPHER_NO_KEY = -4,
    CIPHER_NOT_READY = -5,
    CIPHER_WRONG_DIRECTION = -6
};
enum { CIPHER_ECB = 0, CIPHER_CBC = 1 };
enum { CIPHER_ENCRYPT = 0, CIPHER_DECRYPT = 1 };
enum { CIPHER_KEY_128 = 0, CIPHER_KEY_192 = 1, CIPHER_KEY_256 = 2 };

// The last block of a PKCS #7 padded message: its final `tailLength` (0 .. 15) bytes, then
// 16 - tailLength bytes of that count.
inline void PaddedLastBlock(const uint8_t* tail, int tailLength, uint8_t block[16]) {
    const int pad = 16 - tailLength;
    std::memcpy(block, tail, static_cast<size_t>(tailLength));
    std::memset(block + tailLength, pad, static_cast<size_t>(pad));
}

class CBlockCipher {
public:
    CBlockCipher();

    // Checks mode (ECB or CBC), direction, key length code and key, in that order; vector null = zero.
    int Init(int mode, int direction, const uint8_t* key, int keyLengthCode, const uint8_t* vector = nullptr);
    // Encrypts n bytes plus PKCS #7 padding into 16 * (n / 16 + 1) bytes; returns that count.
    // Every call starts again from the vector given at Init.
    int EncryptPadded(const uint8_t* input, int n, uint8_t* output) const;
    // Decrypts bits / 128 whole blocks, removes no padding; returns the bits processed.
    // Input and output may be the same buffer.
    int DecryptBlocks(const uint8_t* input, int bits, uint8_t* output) const;

    void EncryptBlock(const uint8_t in[16], uint8_t out[16]) const;
    void DecryptBlock(const uint8_t in[16], uint8_t out[16]) const;

    int Rounds() const { return m_nRounds; }
    const uint32_t* EncryptRoundKeys() const;  // FIPS-197 byte order words, (rounds + 1) * 4

private:
    void ExpandKey(const uint8_t* key, int keyWords);
    void InvertRoundKeys();
    // One block as four words in FIPS-197 order, encrypted in place.
    void EncryptWords(uint32_t state[4]) const;

    enum { STATE_READY = 0, STATE_NOT_READY = 1 };
    int m_nState;
    int m_nMode = CIPHER_ECB;
    int m_nDirection = CIPHER_ENCRYPT;
    uint8_t m_vector[16] = {};
    int m_nRounds = 0;
    uint32_t m_roundKeys[15 * 4] = {};    // encryption schedule, kept in both directions
    uint32_t m_decryptKeys[15 * 4] = {};  // reversed, middle rounds through InvMixColumns
};
