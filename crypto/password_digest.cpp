/*
 * Turns a password into a tag of 32 hex characters. MakeTag converts the text, hashes it with MD5
 * and writes each digest byte as two digits in the case CasePattern draws for it. Inside the hash,
 * Update collects bytes and runs Transform on each full 64-byte block, and Finish pads the rest
 * and writes out the state, after which that context must not be used again.
 */
#include "crypto/password_digest.h"

#include <cstring>

#include "platform/text_codec.h"

namespace {

// RFC 1321 MD5, one context per digest.
class Md5Context {
public:
    Md5Context() : m_state{0x67452301, 0xefcdab89, 0x98badcfe, 0x10325476} {}
    ~Md5Context() {
        // The password passed through this buffer; leave nothing of it behind.
        volatile uint8_t* wipe = m_block;
        for (size_t i = 0; i < sizeof m_block; ++i) wipe[i] = 0;
    }

    void Update(const uint8_t* data, size_t n) {
        size_t used = static_cast<size_t>(m_nBytes % 64);
        m_nBytes += n;
        while (n > 0) {
            // Takes no more than the block has room for. With 60 bytes held and 10 given, 4
            // complete the block, Transform runs, and the other 6 begin the next.
            const size_t take = n < 64 - used ? n : 64 - used;
            std::memcpy(m_block + used, data, take);
            used += take;
            data += take;
            n -= take;
            if (used == 64) {
                Transform();
                used = 0;
            }
        }
    }

    void Finish(uint8_t digest[16]) {
        // Taken before the padding, because Update counts padding bytes too.
        const uint64_t bits = m_nBytes * 8;
        static const uint8_t padding[64] = {0x80};
        const size_t used = static_cast<size_t>(m_nBytes % 64);
        // Pads to 56 bytes modulo 64, leaving 8 for the length. With 3 bytes used it adds 53; with
        // 60 used it adds 60, running into a second block; with 56 used it adds 64, the most the
        // array holds.
        Update(padding, used < 56 ? 56 - used : 120 - used);
        uint8_t length[8];
        for (int i = 0; i < 8; ++i) length[i] = static_cast<uint8_t>(bits >> (8 * i));
        Update(length, 8);
        for (int i = 0; i < 4; ++i)
            for (int b = 0; b < 4; ++b) digest[4 * i + b] = static_cast<uint8_t>(m_state[i] >> (8 * b));
    }

private:
    // n must be 1 to 31, since a shift by 32 is undefined; the SHIFT table stays within 4 to 23.
    static uint32_t Rotl(uint32_t x, int n) { return (x << n) | (x >> (32 - n)); }

    void Transform() {
        static const uint32_t K[64] = {
            0xd76aa478, 0xe8c7b756, 0x242070db, 0xc1bdceee, 0xf57c0faf, 0x4787c62a, 0xa8304613, 0xfd469501,
            0x698098d8, 0x8b44f7af, 0xffff5bb1, 0x895cd7be, 0x6b901122, 0xfd987193, 0xa679438e, 0x49b40821,
            0xf61e2562, 0xc040b340, 0x265e5a51, 0xe9b6c7aa, 0xd62f105d, 0x02441453, 0xd8a1e681, 0xe7d3fbc8,
            0x21e1cde6, 0xc33707d6, 0xf4d50d87, 0x455a14ed, 0xa9e3e905, 0xfcefa3f8, 0x676f02d9, 0x8d2a4c8a,
            0xfffa3942, 0x8771f681, 0x6d9d6122, 0xfde5380c, 0xa4beea44, 0x4bdecfa9, 0xf6bb4b60, 0xbebfbc70,
            0x289b7ec6, 0xeaa127fa, 0xd4ef3085, 0x04881d05, 0xd9d4d039, 0xe6db99e5, 0x1fa27cf8, 0xc4ac5665,
            0xf4292244, 0x432aff97, 0xab9423a7, 0xfc93a039, 0x655b59c3, 0x8f0ccc92, 0xffeff47d, 0x85845dd1,
            0x6fa87e4f, 0xfe2ce6e0, 0xa3014314, 0x4e0811a1, 0xf7537e82, 0xbd3af235, 0x2ad7d2bb, 0xeb86d391};
        static const int SHIFT[4][4] = {{7, 12, 17, 22}, {5, 9, 14, 20}, {4, 11, 16, 23}, {6, 10, 15, 21}};

        uint32_t x[16];
        for (int i = 0; i < 16; ++i)
            x[i] = uint32_t(m_block[4 * i]) | uint32_t(m_block[4 * i + 1]) << 8 | uint32_t(m_block[4 * i + 2]) << 16 |
                   uint32_t(m_block[4 * i + 3]) << 24;

        uint32_t a = m_state[0], b = m_state[1], c = m_state[2], d = m_state[3];
        // Unrolled, every step's function, word and shift become constants: twice as fast.
#pragma GCC unroll 64
        for (int i = 0; i < 64; ++i) {
            const int round = i / 16;
            uint32_t f;
            int g;
            switch (round) {
                case 0: f = (b & c) | (~b & d); g = i; break;
                case 1: f = (d & b) | (~d & c); g = (5 * i + 1) % 16; break;
                case 2: f = b ^ c ^ d; g = (3 * i + 5) % 16; break;
                default: f = c ^ (b | ~d); g = (7 * i) % 16; break;
            }
            const uint32_t rotated = b + Rotl(a + f + K[i] + x[g], SHIFT[round][i % 4]);
            a = d;
            d = c;
            c = b;
            b = rotated;
        }
        // Adding to the previous state, instead of replacing it, chains each block to those before
        // it.
        m_state[0] += a;
        m_state[1] += b;
        m_state[2] += c;
        m_state[3] += d;
    }

    uint32_t m_state[4];
    uint64_t m_nBytes = 0;
    uint8_t m_block[64] = {};
};

// The case pattern is part of every stored key and check: this generator and seed never change.
class CasePattern {
public:
    // state = state * 214013 + 2531011 (mod 2^32), each draw (state >> 16) & 0x7FFF, seeded with 1.
    int Draw() {
        // Unsigned overflow supplies the mod 2^32. From the seed 1 the state becomes 2745024, and
        // the first draw is 2745024 >> 16 = 41.
        m_state = m_state * 214013u + 2531011u;
        return static_cast<int>((m_state >> 16) & 0x7FFF);
    }

private:
    uint32_t m_state = 1;
};

}  // namespace

void CPasswordDigest::Md5(const void* data, size_t n, uint8_t digest[16]) {
    Md5Context context;
    context.Update(static_cast<const uint8_t*>(data), n);
    context.Finish(digest);
}

const char* CPasswordDigest::MakeTag(const std::string& password) {
    static const char lower[] = "0123456789abcdef";
    static const char upper[] = "0123456789ABCDEF";
    const std::string bytes = platform::Utf8ToCp936(password).value_or(password);
    uint8_t digest[16];
    Md5(bytes.data(), bytes.size(), digest);
    CasePattern pattern;
    // One draw per byte, so both its digits share a case, and a fresh pattern per call, so the
    // case depends on position alone. The first draws 41, 18467 and 6334 are odd, odd and even:
    // bytes ab, cd, ef come out as abcdEF.
    for (int i = 0; i < 16; ++i) {
        const char* digits = (pattern.Draw() & 1) ? lower : upper;
        m_tag[2 * i] = digits[digest[i] >> 4];
        m_tag[2 * i + 1] = digits[digest[i] & 15];
    }
    m_tag[32] = '\0';
    return m_tag;
}
