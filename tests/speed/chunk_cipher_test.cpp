/*
 * Holds the hardware paths of the chunk cipher to the bytes of its table-driven path, over many
 * lengths, chunk counts and key sizes, and to the same refusal codes. The path is picked by a
 * shared cap: a helper sets the cap, then builds and keys a cipher, and the sealing and unsealing
 * helpers work through that object. The cap is set before Init, and the fixture lifts it after
 * each test. The tables' own output is checked first, by its length and a round trip, before the
 * fast paths are compared with it.
 */
#include "crypto/chunk_cipher.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "tests/support/test_files.h"

namespace {

const int CHUNK = 179200;
// The literal has 32 characters, the length of a 256-bit key; the 33rd byte is for its terminator,
// without which C++ rejects the initializer.
const uint8_t KEY[33] = "5f4dCC3B5aA765D61D8327deb882cf99";

// Every row of the table past the tables that this processor can run; the table-driven row
// is the reference for each.
std::vector<AesImplementation> FastPaths() {
    std::vector<AesImplementation> paths;
    // Enum values double as table indexes, so AES_TABLE + 1 is the first row after the reference.
    // With no later row supported the list is empty, and a test that loops over it alone would
    // compare nothing, hence the skips in those tests.
    for (int i = AES_TABLE + 1; i < ChunkImplementationCount(); ++i) {
        const auto path = static_cast<AesImplementation>(i);
        if (ChunkImplementationAt(path).supported()) paths.push_back(path);
    }
    return paths;
}

// Restores the cap, so no test leaves a slower path on for the next.
class ChunkCipherTest : public ::testing::Test {
protected:
    // The last row has the highest value, so this cap shuts no path out.
    void TearDown() override { LimitAesImplementation(static_cast<AesImplementation>(ChunkImplementationCount() - 1)); }

    // The checks are EXPECT_ because the ASSERT_ forms need a void function. Comparing
    // Implementation() with the wanted path keeps a quiet fallback to the tables from passing as a
    // fast path's result. The cap stays in force after the return.
    static CChunkCipher Keyed(AesImplementation wanted, int direction, int chunk, int keyCode = CIPHER_KEY_256) {
        LimitAesImplementation(wanted);
        CChunkCipher cipher(chunk);
        EXPECT_EQ(cipher.Init(direction, KEY, keyCode), CIPHER_OK);
        EXPECT_EQ(cipher.Implementation(), wanted);
        return cipher;
    }

    static Bytes Seal(AesImplementation implementation, const Bytes& plain, int chunk = CHUNK,
                      int keyCode = CIPHER_KEY_256) {
        const CChunkCipher cipher = Keyed(implementation, CIPHER_ENCRYPT, chunk, keyCode);
        // Padding adds at most 16 bytes, so the longest result fits; the count that Seal returns
        // then trims the buffer.
        Bytes sealed(plain.size() + 16, 0xEE);
        const int64_t count = cipher.Seal(plain.data(), static_cast<int64_t>(plain.size()), sealed.data());
        EXPECT_GE(count, 0);
        sealed.resize(static_cast<size_t>(count));
        return sealed;
    }

    static Bytes Unseal(AesImplementation implementation, const Bytes& body, int chunk = CHUNK,
                        int keyCode = CIPHER_KEY_256) {
        const CChunkCipher cipher = Keyed(implementation, CIPHER_DECRYPT, chunk, keyCode);
        // Unseal gives back a status and no length, so the padding stays in the result and the
        // caller cuts it at the length it knows.
        Bytes plain(body.size(), 0xEE);
        EXPECT_EQ(cipher.Unseal(body.data(), static_cast<int64_t>(body.size()), plain.data()), CIPHER_OK);
        return plain;
    }

    // Seals with the tables, checks the length rule, then wants the same bytes both ways from each fast path.
    static void ExpectSameAsTables(const Bytes& plain, int chunk, int keyCode = CIPHER_KEY_256) {
        const Bytes sealed = Seal(AES_TABLE, plain, chunk, keyCode);
        const int64_t length = static_cast<int64_t>(plain.size());
        const int64_t tail = length % chunk;
        // Whole chunks keep their length; a partial last chunk grows to the next multiple of 16,
        // by a full block if it already is one. With chunks of 179200, a length of 100 gives 16 *
        // (6 + 1) = 112, 16 gives 32, 179200 stays as it is, and 179201 gives 179216.
        ASSERT_EQ(static_cast<int64_t>(sealed.size()), length - tail + (tail == 0 ? 0 : 16 * (tail / 16 + 1)));
        const Bytes restored = Unseal(AES_TABLE, sealed, chunk, keyCode);
        ASSERT_EQ(Bytes(restored.begin(), restored.begin() + length), plain);
        for (AesImplementation fast : FastPaths()) {
            SCOPED_TRACE(AesImplementationName(fast));
            ASSERT_EQ(Seal(fast, plain, chunk, keyCode), sealed);
            // Compared with restored, not plain, so the padding bytes have to match as well.
            ASSERT_EQ(Unseal(fast, sealed, chunk, keyCode), restored);
        }
    }
};

TEST_F(ChunkCipherTest, FastPathsSealAndUnsealExactlyLikeTheTables) {
    if (FastPaths().empty()) GTEST_SKIP() << "this processor has no AES-NI";
    // Around blocks and chunks of the stored size, up to two groups of lanes and a partial chunk.
    const int64_t lengths[] = {1,         15,        16,          17,        100,       CHUNK - 16,
                               CHUNK - 1, CHUNK,     CHUNK + 1,   2 * CHUNK, 7 * CHUNK + 16,
                               8 * CHUNK, 9 * CHUNK + 5, 16 * CHUNK, 17 * CHUNK - 100};
    // A fixed start and one step per length give each length its own data, the same on every run.
    uint32_t seed = 1;
    for (int64_t length : lengths) {
        SCOPED_TRACE("length " + std::to_string(length));
        ExpectSameAsTables(RandomBytes(static_cast<size_t>(length), seed++), CHUNK);
    }
}

TEST_F(ChunkCipherTest, EveryLaneCountMatchesTheTables) {
    if (FastPaths().empty()) GTEST_SKIP() << "this processor has no AES-NI";
    // Small chunks make every count of whole chunks cheap: each remainder of lanes is one call.
    const int small = 1024;
    // 1024 is a multiple of 16, so the lanes accept this chunk size and Keyed sees the wanted
    // path.
    for (int chunks = 1; chunks <= 34; ++chunks) {
        // 40 bytes are two blocks and 8 bytes over, sealed as 48, so each count also runs with a
        // padded partial chunk behind it.
        for (int extra : {0, 40}) {
            SCOPED_TRACE(std::to_string(chunks) + " chunks + " + std::to_string(extra));
            ExpectSameAsTables(RandomBytes(static_cast<size_t>(chunks * small + extra), chunks), small);
        }
    }
}

// Stored files use 256-bit keys only; the shorter keys take the kernels' other round counts.
TEST_F(ChunkCipherTest, ShorterKeysMatchTheTablesToo) {
    if (FastPaths().empty()) GTEST_SKIP() << "this processor has no AES-NI";
    // AES takes 10 rounds for a 128-bit key and 12 for 192 bits, against 14 for 256.
    for (int keyCode : {CIPHER_KEY_128, CIPHER_KEY_192}) {
        for (int64_t length : {int64_t{16}, int64_t{CHUNK + 1}, int64_t{17 * CHUNK - 100}}) {
            SCOPED_TRACE("key code " + std::to_string(keyCode) + ", length " + std::to_string(length));
            ExpectSameAsTables(RandomBytes(static_cast<size_t>(length), static_cast<uint32_t>(length)), CHUNK, keyCode);
        }
    }
}

// Equal chunks have to seal to equal bytes: chaining carried from one chunk into the next, or
// mixed between lanes, would make a later one differ from the first. The input is exactly 17
// chunks, so no padding is added.
TEST_F(ChunkCipherTest, EveryChunkRestartsAtTheZeroVector) {
    const Bytes chunk = RandomBytes(CHUNK, 7);
    Bytes plain;
    for (int i = 0; i < 17; ++i) plain.insert(plain.end(), chunk.begin(), chunk.end());
    std::vector<AesImplementation> paths = FastPaths();
    paths.push_back(AES_TABLE);
    for (AesImplementation path : paths) {
        const Bytes sealed = Seal(path, plain);
        const Bytes first(sealed.begin(), sealed.begin() + CHUNK);
        for (int i = 1; i < 17; ++i)
            EXPECT_EQ(Bytes(sealed.begin() + i * CHUNK, sealed.begin() + (i + 1) * CHUNK), first)
                << AesImplementationName(path) << ", chunk " << i;
    }
}

TEST_F(ChunkCipherTest, UnsealsInPlace) {
    // The 48-byte tail seals to 64, so the buffer is 16 bytes longer than plain until the resize
    // below.
    const Bytes plain = RandomBytes(2 * CHUNK + 48, 3);
    const Bytes sealed = Seal(AES_TABLE, plain);
    std::vector<AesImplementation> paths = FastPaths();
    paths.push_back(AES_TABLE);
    for (AesImplementation path : paths) {
        const CChunkCipher cipher = Keyed(path, CIPHER_DECRYPT, CHUNK);
        Bytes buffer = sealed;
        // Source and target are one buffer, so a path that overwrites sealed bytes it still has to
        // read fails here.
        ASSERT_EQ(cipher.Unseal(buffer.data(), static_cast<int64_t>(buffer.size()), buffer.data()), CIPHER_OK);
        buffer.resize(plain.size());
        EXPECT_EQ(buffer, plain) << AesImplementationName(path);
    }
}

TEST_F(ChunkCipherTest, ATrailingPartialBlockIsLeftUntouched) {
    const Bytes sealed = Seal(AES_TABLE, RandomBytes(40, 4));  // 48 bytes
    std::vector<AesImplementation> paths = FastPaths();
    paths.push_back(AES_TABLE);
    for (AesImplementation path : paths) {
        const CChunkCipher cipher = Keyed(path, CIPHER_DECRYPT, CHUNK);
        Bytes plain(48, 0xEE);
        // Of the 40 bytes passed, 32 form whole blocks. The other 8 are ignored without an error,
        // and the output from byte 32 on keeps its 0xEE fill.
        ASSERT_EQ(cipher.Unseal(sealed.data(), 40, plain.data()), CIPHER_OK);
        EXPECT_EQ(Bytes(plain.begin() + 32, plain.end()), Bytes(16, 0xEE)) << AesImplementationName(path);
    }
}

TEST_F(ChunkCipherTest, TheCapPicksThePath) {
    const AesImplementation best = AesBestSupported();
    struct Case {
        AesImplementation cap;
        AesImplementation expected;
    };
    // The cap is an upper bound, not a demand: a path the processor lacks falls back to the best
    // one below it. The comparison with best relies on the enum running from slowest to fastest.
    const Case cases[] = {{AES_TABLE, AES_TABLE},
                          {AES_NI, best >= AES_NI ? AES_NI : AES_TABLE},
                          {AES_VAES, best}};
    for (const Case& c : cases) {
        LimitAesImplementation(c.cap);
        EXPECT_EQ(ActiveAesImplementation(), c.expected) << AesImplementationName(c.cap);
        CChunkCipher cipher(CHUNK);
        ASSERT_EQ(cipher.Init(CIPHER_ENCRYPT, KEY, CIPHER_KEY_256), CIPHER_OK);
        EXPECT_EQ(cipher.Implementation(), c.expected) << AesImplementationName(c.cap);
    }
    // A chunk size the lanes cannot cut into whole blocks stays on the tables.
    CChunkCipher odd(CHUNK + 1);
    // The loop left the cap at AES_VAES, so it is the size that forces the tables here: 179201
    // leaves 1 byte over after whole blocks.
    ASSERT_EQ(odd.Init(CIPHER_ENCRYPT, KEY, CIPHER_KEY_256), CIPHER_OK);
    EXPECT_EQ(odd.Implementation(), AES_TABLE);
}

TEST_F(ChunkCipherTest, DetectionAgreesWithTheCompilersOwnProbe) {
    const bool aesNi = __builtin_cpu_supports("aes") && __builtin_cpu_supports("sse4.1");
    EXPECT_EQ(AesNiSupported(), aesNi);
    if (aesNi) {
        // Compared both ways: VAES must be chosen when both features are there, and must not be
        // when either is missing.
        const bool vaes = __builtin_cpu_supports("vaes") && __builtin_cpu_supports("avx2");
        EXPECT_EQ(AesBestSupported() == AES_VAES, vaes);
    }
    std::printf("AES implementation in use: %s\n", AesImplementationName(ActiveAesImplementation()));
}

TEST_F(ChunkCipherTest, RefusesLikeTheBlockCipher) {
    std::vector<AesImplementation> paths = FastPaths();
    paths.push_back(AES_TABLE);
    for (AesImplementation path : paths) {
        SCOPED_TRACE(AesImplementationName(path));
        LimitAesImplementation(path);
        // The output has room for 32 bytes and a padding block.
        uint8_t in[32] = {}, out[48] = {};

        CChunkCipher fresh(CHUNK);
        EXPECT_EQ(fresh.Seal(in, 32, out), CIPHER_NOT_READY);
        EXPECT_EQ(fresh.Unseal(in, 32, out), CIPHER_NOT_READY);

        CChunkCipher encryptor(CHUNK);
        ASSERT_EQ(encryptor.Init(CIPHER_ENCRYPT, KEY, CIPHER_KEY_256), CIPHER_OK);
        EXPECT_EQ(encryptor.Unseal(in, 32, out), CIPHER_WRONG_DIRECTION);
        CChunkCipher decryptor(CHUNK);
        ASSERT_EQ(decryptor.Init(CIPHER_DECRYPT, KEY, CIPHER_KEY_256), CIPHER_OK);
        // The codes are not symmetric: sealing with a decryption key reports not ready, while
        // unsealing with an encryption key reports the wrong direction.
        EXPECT_EQ(decryptor.Seal(in, 32, out), CIPHER_NOT_READY);

        // A failed re-key leaves nothing usable behind.
        EXPECT_EQ(encryptor.Init(CIPHER_ENCRYPT, KEY, 3), CIPHER_BAD_KEY_LENGTH);
        // This object held a good key until the failed Init, so the refusal shows that the old key
        // is gone too.
        EXPECT_EQ(encryptor.Seal(in, 32, out), CIPHER_NOT_READY);
        EXPECT_EQ(decryptor.Init(CIPHER_DECRYPT, nullptr, CIPHER_KEY_256), CIPHER_NO_KEY);
        EXPECT_EQ(decryptor.Unseal(in, 32, out), CIPHER_NOT_READY);

        // The constructor takes a chunk size of zero without complaint; Init is what refuses it,
        // even with a good key.
        CChunkCipher noChunks(0);
        EXPECT_EQ(noChunks.Init(CIPHER_ENCRYPT, KEY, CIPHER_KEY_256), CIPHER_NOT_READY);
        EXPECT_EQ(noChunks.Seal(in, 32, out), CIPHER_NOT_READY);
    }
}

}  // namespace
