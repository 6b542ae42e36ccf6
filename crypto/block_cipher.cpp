/*
 * Computes AES on 16-byte blocks with lookup tables, in ECB or CBC mode, for 128-, 192- and
 * 256-bit keys. Init must succeed first: it checks the arguments, expands the key and, for
 * decryption, derives a second schedule from the first. The bulk methods test that state and
 * direction, then run each block through the word-based rounds and do the chaining themselves; the
 * single-block methods test nothing. Bulk calls leave the object unchanged, so each starts again
 * from the stored vector.
 */
#include "crypto/block_cipher.h"

#include <climits>
#include <cstring>

namespace {

// All tables follow from the S-box and GF(2^8) arithmetic; they are built at compile time.
struct AesTables {
    uint8_t sbox[256];
    uint8_t invSbox[256];
    uint32_t enc[4][256];     // SubBytes + MixColumns for byte row 0..3
    uint32_t dec[4][256];     // InvSubBytes + InvMixColumns for byte row 0..3
    uint32_t invMix[4][256];  // InvMixColumns of one byte, for round keys
};

// Doubling in GF(2^8): a bit shifted out at the top is folded back as 0x1B, so 0x57 gives 0xAE,
// and 0xAE gives 0x5C ^ 0x1B = 0x47.
constexpr uint8_t Times2(uint8_t x) { return static_cast<uint8_t>((x << 1) ^ ((x & 0x80) ? 0x1B : 0x00)); }

// Shift-and-add with XOR as the addition: Multiply(0x57, 3) is 0x57 ^ 0xAE = 0xF9.
constexpr uint8_t Multiply(uint8_t a, uint8_t b) {
    uint8_t product = 0;
    while (b) {
        if (b & 1) product ^= a;
        a = Times2(a);
        b >>= 1;
    }
    return product;
}

constexpr uint32_t Word(uint8_t b0, uint8_t b1, uint8_t b2, uint8_t b3) {
    return (uint32_t(b0) << 24) | (uint32_t(b1) << 16) | (uint32_t(b2) << 8) | uint32_t(b3);
}

constexpr uint32_t RotateRight8(uint32_t w) { return (w >> 8) | (w << 24); }

constexpr uint8_t Rotl8(uint8_t x, int n) { return static_cast<uint8_t>((x << n) | (x >> (8 - n))); }

constexpr AesTables MakeTables() {
    AesTables t{};
    // Walk the multiplicative group with generator 3 so each inverse comes for free.
    uint8_t p = 1, q = 1;
    // p visits all 255 non-zero bytes while q stays its inverse. The first pass gives p = 3 and q
    // = 0xF6; the last returns p to 1, which ends the loop after entry 1 is filled too.
    do {
        p = static_cast<uint8_t>(p ^ Times2(p));  // p *= 3
        q ^= static_cast<uint8_t>(q << 1);        // q /= 3
        q ^= static_cast<uint8_t>(q << 2);
        q ^= static_cast<uint8_t>(q << 4);
        if (q & 0x80) q ^= 0x09;
        t.sbox[p] = static_cast<uint8_t>(q ^ Rotl8(q, 1) ^ Rotl8(q, 2) ^ Rotl8(q, 3) ^ Rotl8(q, 4) ^ 0x63);
    } while (p != 1);
    // Zero has no inverse and the walk never reaches it, so its entry is set by hand.
    t.sbox[0] = 0x63;
    for (int i = 0; i < 256; ++i) t.invSbox[t.sbox[i]] = static_cast<uint8_t>(i);

    for (int i = 0; i < 256; ++i) {
        const uint8_t s = t.sbox[i];
        const uint8_t v = t.invSbox[i];
        const uint8_t b = static_cast<uint8_t>(i);
        // One S-box output times the first MixColumns column (2, 1, 1, 3), row 0 in the top byte.
        // For i = 0, s is 0x63 and the entry is 0xC66363A5.
        t.enc[0][i] = Word(Multiply(s, 2), s, s, Multiply(s, 3));
        t.dec[0][i] = Word(Multiply(v, 14), Multiply(v, 9), Multiply(v, 13), Multiply(v, 11));
        t.invMix[0][i] = Word(Multiply(b, 14), Multiply(b, 9), Multiply(b, 13), Multiply(b, 11));
        for (int row = 1; row < 4; ++row) {
            // Each further matrix column is the previous one moved down a row, so a rotation is
            // enough: enc[1][0] is 0xA5C66363.
            t.enc[row][i] = RotateRight8(t.enc[row - 1][i]);
            t.dec[row][i] = RotateRight8(t.dec[row - 1][i]);
            t.invMix[row][i] = RotateRight8(t.invMix[row - 1][i]);
        }
    }
    return t;
}

constexpr AesTables TABLES = MakeTables();

const int BLOCK = 16;

inline uint32_t LoadWord(const uint8_t* p) { return Word(p[0], p[1], p[2], p[3]); }

inline void StoreWord(uint32_t w, uint8_t* p) {
    p[0] = static_cast<uint8_t>(w >> 24);
    p[1] = static_cast<uint8_t>(w >> 16);
    p[2] = static_cast<uint8_t>(w >> 8);
    p[3] = static_cast<uint8_t>(w);
}

// Row 0 is the most significant byte, matching Word and LoadWord.
inline uint8_t Byte(uint32_t w, int row) { return static_cast<uint8_t>(w >> (24 - 8 * row)); }

inline uint32_t SubWord(uint32_t w) {
    return Word(TABLES.sbox[Byte(w, 0)], TABLES.sbox[Byte(w, 1)], TABLES.sbox[Byte(w, 2)], TABLES.sbox[Byte(w, 3)]);
}

inline uint32_t InvMixWord(uint32_t w) {
    return TABLES.invMix[0][Byte(w, 0)] ^ TABLES.invMix[1][Byte(w, 1)] ^ TABLES.invMix[2][Byte(w, 2)] ^
           TABLES.invMix[3][Byte(w, 3)];
}

// Blocks are chained as four 32-bit words; memcpy keeps unaligned buffers legal.
struct Block {
    // These words are in the machine's own byte order, unlike those of LoadWord. That is fine for
    // XOR and copying, but they must not be fed to the rounds.
    uint32_t w[4];
};

inline Block LoadBlock(const uint8_t* p) {
    Block b;
    std::memcpy(b.w, p, BLOCK);
    return b;
}

inline void StoreBlock(const Block& b, uint8_t* p) { std::memcpy(p, b.w, BLOCK); }

inline Block Xor(const Block& a, const Block& b) {
    return Block{{a.w[0] ^ b.w[0], a.w[1] ^ b.w[1], a.w[2] ^ b.w[2], a.w[3] ^ b.w[3]}};
}

int KeyWords(int keyLengthCode) { return 4 + 2 * keyLengthCode; }

}  // namespace

CBlockCipher::CBlockCipher() : m_nState(STATE_NOT_READY) {}

int CBlockCipher::Init(int mode, int direction, const uint8_t* key, int keyLengthCode, const uint8_t* vector) {
    // Cleared before any check, so a failed Init leaves the object unusable even if an earlier one
    // succeeded.
    m_nState = STATE_NOT_READY;
    if (mode != CIPHER_ECB && mode != CIPHER_CBC) return CIPHER_BAD_MODE;
    if (direction != CIPHER_ENCRYPT && direction != CIPHER_DECRYPT) return CIPHER_BAD_DIRECTION;
    m_nMode = mode;
    m_nDirection = direction;
    if (vector)
        std::memcpy(m_vector, vector, BLOCK);
    else
        std::memset(m_vector, 0, BLOCK);
    if (keyLengthCode < CIPHER_KEY_128 || keyLengthCode > CIPHER_KEY_256) return CIPHER_BAD_KEY_LENGTH;
    if (!key) return CIPHER_NO_KEY;

    ExpandKey(key, KeyWords(keyLengthCode));
    // m_roundKeys keeps the encryption schedule in both directions; m_decryptKeys is filled only
    // here, so DecryptBlock depends on an Init for decryption.
    if (direction == CIPHER_DECRYPT) InvertRoundKeys();
    m_nState = STATE_READY;
    return CIPHER_OK;
}

const uint32_t* CBlockCipher::EncryptRoundKeys() const { return m_roundKeys; }

void CBlockCipher::ExpandKey(const uint8_t* key, int keyWords) {
    // 4, 6 or 8 key words give 10, 12 or 14 rounds, and so 44, 52 or 60 schedule words.
    m_nRounds = keyWords + 6;
    const int total = 4 * (m_nRounds + 1);
    for (int i = 0; i < keyWords; ++i) m_roundKeys[i] = LoadWord(key + 4 * i);
    uint8_t rcon = 1;
    for (int i = keyWords; i < total; ++i) {
        uint32_t temp = m_roundKeys[i - 1];
        if (i % keyWords == 0) {
            temp = SubWord((temp << 8) | (temp >> 24)) ^ (uint32_t(rcon) << 24);
            rcon = Times2(rcon);
        } else if (keyWords > 6 && i % keyWords == 4) {
            // Only 256-bit keys get this extra substitution, halfway through each group of eight
            // words (i = 12, 20, ...).
            temp = SubWord(temp);
        }
        m_roundKeys[i] = m_roundKeys[i - keyWords] ^ temp;
    }
}

void CBlockCipher::InvertRoundKeys() {
    // Equivalent inverse cipher: round keys in reverse order, the middle ones through InvMixColumns.
    for (int round = 0; round <= m_nRounds; ++round) {
        for (int c = 0; c < 4; ++c) {
            const uint32_t w = m_roundKeys[4 * (m_nRounds - round) + c];
            // The decryption tables apply InvMixColumns before the key is added, so the keys of
            // those rounds must go through it as well. The first and last keys meet no such step
            // and are copied as they are.
            const bool middle = round > 0 && round < m_nRounds;
            m_decryptKeys[4 * round + c] = middle ? InvMixWord(w) : w;
        }
    }
}

void CBlockCipher::EncryptBlock(const uint8_t in[16], uint8_t out[16]) const {
    uint32_t s[4] = {LoadWord(in), LoadWord(in + 4), LoadWord(in + 8), LoadWord(in + 12)};
    EncryptWords(s);
    for (int c = 0; c < 4; ++c) StoreWord(s[c], out + 4 * c);
}

void CBlockCipher::EncryptWords(uint32_t state[4]) const {
    const uint32_t* rk = m_roundKeys;
    uint32_t s0 = state[0] ^ rk[0], s1 = state[1] ^ rk[1], s2 = state[2] ^ rk[2], s3 = state[3] ^ rk[3];
    const auto& T = TABLES.enc;
    for (int round = 1; round < m_nRounds; ++round) {
        rk += 4;
        // ShiftRows is done by the choice of words: column 0 takes row 1 from column 1, row 2 from
        // column 2, row 3 from column 3. All four results need the old state, hence the
        // temporaries.
        const uint32_t t0 = T[0][Byte(s0, 0)] ^ T[1][Byte(s1, 1)] ^ T[2][Byte(s2, 2)] ^ T[3][Byte(s3, 3)] ^ rk[0];
        const uint32_t t1 = T[0][Byte(s1, 0)] ^ T[1][Byte(s2, 1)] ^ T[2][Byte(s3, 2)] ^ T[3][Byte(s0, 3)] ^ rk[1];
        const uint32_t t2 = T[0][Byte(s2, 0)] ^ T[1][Byte(s3, 1)] ^ T[2][Byte(s0, 2)] ^ T[3][Byte(s1, 3)] ^ rk[2];
        const uint32_t t3 = T[0][Byte(s3, 0)] ^ T[1][Byte(s0, 1)] ^ T[2][Byte(s1, 2)] ^ T[3][Byte(s2, 3)] ^ rk[3];
        s0 = t0, s1 = t1, s2 = t2, s3 = t3;
    }
    rk += 4;
    const uint8_t* S = TABLES.sbox;
    // The last round has no MixColumns, so it uses the bare S-box instead of the combined tables.
    state[0] = Word(S[Byte(s0, 0)], S[Byte(s1, 1)], S[Byte(s2, 2)], S[Byte(s3, 3)]) ^ rk[0];
    state[1] = Word(S[Byte(s1, 0)], S[Byte(s2, 1)], S[Byte(s3, 2)], S[Byte(s0, 3)]) ^ rk[1];
    state[2] = Word(S[Byte(s2, 0)], S[Byte(s3, 1)], S[Byte(s0, 2)], S[Byte(s1, 3)]) ^ rk[2];
    state[3] = Word(S[Byte(s3, 0)], S[Byte(s0, 1)], S[Byte(s1, 2)], S[Byte(s2, 3)]) ^ rk[3];
}

void CBlockCipher::DecryptBlock(const uint8_t in[16], uint8_t out[16]) const {
    const uint32_t* rk = m_decryptKeys;
    uint32_t s0 = LoadWord(in) ^ rk[0], s1 = LoadWord(in + 4) ^ rk[1];
    uint32_t s2 = LoadWord(in + 8) ^ rk[2], s3 = LoadWord(in + 12) ^ rk[3];
    const auto& T = TABLES.dec;
    for (int round = 1; round < m_nRounds; ++round) {
        rk += 4;
        // The inverse shift runs the other way: column 0 takes row 1 from column 3 and row 3 from
        // column 1.
        const uint32_t t0 = T[0][Byte(s0, 0)] ^ T[1][Byte(s3, 1)] ^ T[2][Byte(s2, 2)] ^ T[3][Byte(s1, 3)] ^ rk[0];
        const uint32_t t1 = T[0][Byte(s1, 0)] ^ T[1][Byte(s0, 1)] ^ T[2][Byte(s3, 2)] ^ T[3][Byte(s2, 3)] ^ rk[1];
        const uint32_t t2 = T[0][Byte(s2, 0)] ^ T[1][Byte(s1, 1)] ^ T[2][Byte(s0, 2)] ^ T[3][Byte(s3, 3)] ^ rk[2];
        const uint32_t t3 = T[0][Byte(s3, 0)] ^ T[1][Byte(s2, 1)] ^ T[2][Byte(s1, 2)] ^ T[3][Byte(s0, 3)] ^ rk[3];
        s0 = t0, s1 = t1, s2 = t2, s3 = t3;
    }
    rk += 4;
    const uint8_t* S = TABLES.invSbox;
    // The input is fully held in s0 to s3 by now, so out may be the same buffer as in.
    StoreWord(Word(S[Byte(s0, 0)], S[Byte(s3, 1)], S[Byte(s2, 2)], S[Byte(s1, 3)]) ^ rk[0], out);
    StoreWord(Word(S[Byte(s1, 0)], S[Byte(s0, 1)], S[Byte(s3, 2)], S[Byte(s2, 3)]) ^ rk[1], out + 4);
    StoreWord(Word(S[Byte(s2, 0)], S[Byte(s1, 1)], S[Byte(s0, 2)], S[Byte(s3, 3)]) ^ rk[2], out + 8);
    StoreWord(Word(S[Byte(s3, 0)], S[Byte(s2, 1)], S[Byte(s1, 2)], S[Byte(s0, 3)]) ^ rk[3], out + 12);
}

int CBlockCipher::EncryptPadded(const uint8_t* input, int n, uint8_t* output) const {
    if (m_nState != STATE_READY || m_nDirection != CIPHER_ENCRYPT) return CIPHER_NOT_READY;
    // The padded count must fit the int result, so the largest inputs are refused like empty ones.
    if (!input || n <= 0 || n > INT_MAX - BLOCK) return 0;

    const int wholeBlocks = n / BLOCK;
    uint8_t last[BLOCK];
    // Built before anything is written. When n is a multiple of 16 the remainder is 0 and a whole
    // extra block still follows: 16 bytes become 32, as do 20, so output needs up to n + 16 bytes.
    PaddedLastBlock(input + BLOCK * wholeBlocks, n % BLOCK, last);

    const bool chained = m_nMode == CIPHER_CBC;
    uint32_t chain[4] = {LoadWord(m_vector), LoadWord(m_vector + 4), LoadWord(m_vector + 8), LoadWord(m_vector + 12)};
    for (int i = 0; i <= wholeBlocks; ++i) {
        const uint8_t* source = i < wholeBlocks ? input + BLOCK * i : last;
        uint32_t state[4];
        // ECB XORs with zero; chain is still updated below but has no effect there.
        for (int c = 0; c < 4; ++c) state[c] = LoadWord(source + 4 * c) ^ (chained ? chain[c] : 0);
        EncryptWords(state);
        for (int c = 0; c < 4; ++c) {
            StoreWord(state[c], output + BLOCK * i + 4 * c);
            chain[c] = state[c];
        }
    }
    return BLOCK * (wholeBlocks + 1);
}

int CBlockCipher::DecryptBlocks(const uint8_t* input, int bits, uint8_t* output) const {
    if (m_nState != STATE_READY) return CIPHER_NOT_READY;
    if (m_nDirection != CIPHER_DECRYPT) return CIPHER_WRONG_DIRECTION;
    if (!input || bits <= 0) return 0;

    // Lengths here are in bits, both taken and returned, whereas EncryptPadded counts bytes. A
    // trailing partial block is dropped: 300 bits decrypt 2 blocks and return 256. Padding stays
    // in the output.
    const int blocks = bits / 128;
    const bool chained = m_nMode == CIPHER_CBC;
    Block chain = LoadBlock(m_vector);
    for (int i = 0; i < blocks; ++i) {
        // Keep the ciphertext before writing, so input and output may be the same buffer.
        const Block cipherText = LoadBlock(input + BLOCK * i);
        uint8_t plain[BLOCK];
        DecryptBlock(input + BLOCK * i, plain);
        Block result = LoadBlock(plain);
        if (chained) result = Xor(result, chain);
        StoreBlock(result, output + BLOCK * i);
        chain = cipherText;
    }
    return 128 * blocks;
}
