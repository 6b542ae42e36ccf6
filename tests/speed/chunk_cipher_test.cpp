#include "crypto/aes_ni.h"

#include <gtest/gtest.h>

#include <string>

#include "tests/support/test_files.h"

namespace {

const int CHUNK = 179200;
const uint8_t KEY[33] = "5f4dCC3B5aA765D61D8327deb882cf99";

// Restores the switch, so no test leaves the other path on for the next.
class ChunkCipherTest : public ::testing::Test {
protected:
    void TearDown() override { SetAesNiAllowed(true); }

    static CChunkCipher Keyed(AesImplementation wanted, int direction, int chunk = CHUNK) {
        SetAesNiAllowed(wanted == AES_NI);
        CChunkCipher cipher(chunk);
        EXPECT_EQ(cipher.Init(direction, KEY, CIPHER_KEY_256), CIPHER_OK);
        EXPECT_EQ(cipher.Implementation(), wanted);
        return cipher;
    }

    static Bytes Seal(AesImplementation implementation, const Bytes& plain) {
        const CChunkCipher cipher = Keyed(implementation, CIPHER_ENCRYPT);
        Bytes sealed(plain.size() + 16, 0xEE);
        const int64_t count = cipher.Seal(plain.data(), static_cast<int64_t>(plain.size()), sealed.data());
        EXPECT_GE(count, 0);
        sealed.resize(static_cast<size_t>(count));
        return sealed;
    }

    static Bytes Unseal(AesImplementation implementation, const Bytes& body) {
        const CChunkCipher cipher = Keyed(implementation, CIPHER_DECRYPT);
        Bytes plain(body.size(), 0xEE);
        EXPECT_EQ(cipher.Unseal(body.data(), static_cast<int64_t>(body.size()), plain.data()), CIPHER_OK);
        return plain;
    }
};

// Lengths chosen around blocks and chunks; whole-chunk counts 1 .. 17 reach every lane count
// of the interleaved path (eight at a time, then the rest together) and a second group.
const int64_t LENGTHS[] = {1,
                           15,
                           16,
                           17,
                           100,
                           CHUNK - 16,
                           CHUNK - 1,
                           CHUNK,
                           CHUNK + 1,
                           2 * CHUNK,
                           3 * CHUNK + 33,
                           4 * CHUNK,
                           5 * CHUNK - 7,
                           6 * CHUNK,
                           7 * CHUNK + 16,
                           8 * CHUNK,
                           9 * CHUNK + 5,
                           17 * CHUNK - 100};

TEST_F(ChunkCipherTest, AesNiSealsAndUnsealsExactlyLikeTheTables) {
    if (!AesNiSupported()) GTEST_SKIP() << "this processor has no AES-NI";
    uint32_t seed = 1;
    for (int64_t length : LENGTHS) {
        SCOPED_TRACE("length " + std::to_string(length));
        const Bytes plain = RandomBytes(static_cast<size_t>(length), seed++);
        const Bytes sealed = Seal(AES_TABLE, plain);
        const int64_t tail = length % CHUNK;
        const int64_t expected = length - tail + (tail == 0 ? 0 : 16 * (tail / 16 + 1));
        ASSERT_EQ(static_cast<int64_t>(sealed.size()), expected);
        ASSERT_EQ(Seal(AES_NI, plain), sealed);

        const Bytes restored = Unseal(AES_TABLE, sealed);
        ASSERT_EQ(Unseal(AES_NI, sealed), restored);
        ASSERT_EQ(Bytes(restored.begin(), restored.begin() + length), plain);
    }
}

TEST_F(ChunkCipherTest, EveryChunkRestartsAtTheZeroVector) {
    if (!AesNiSupported()) GTEST_SKIP() << "this processor has no AES-NI";
    const Bytes chunk = RandomBytes(CHUNK, 7);
    Bytes plain;
    for (int i = 0; i < 9; ++i) plain.insert(plain.end(), chunk.begin(), chunk.end());
    const Bytes sealed = Seal(AES_NI, plain);
    const Bytes first(sealed.begin(), sealed.begin() + CHUNK);
    for (int i = 1; i < 9; ++i) EXPECT_EQ(Bytes(sealed.begin() + i * CHUNK, sealed.begin() + (i + 1) * CHUNK), first) << i;
}

TEST_F(ChunkCipherTest, UnsealsInPlaceOnBothPaths) {
    const Bytes plain = RandomBytes(2 * CHUNK + 48, 3);
    const Bytes sealed = Seal(AES_TABLE, plain);
    for (AesImplementation implementation : {AES_TABLE, AES_NI}) {
        if (implementation == AES_NI && !AesNiSupported()) continue;
        const CChunkCipher cipher = Keyed(implementation, CIPHER_DECRYPT);
        Bytes buffer = sealed;
        ASSERT_EQ(cipher.Unseal(buffer.data(), static_cast<int64_t>(buffer.size()), buffer.data()), CIPHER_OK);
        buffer.resize(plain.size());
        EXPECT_EQ(buffer, plain) << AesImplementationName(implementation);
    }
}

TEST_F(ChunkCipherTest, ATrailingPartialBlockIsLeftUntouched) {
    const Bytes sealed = Seal(AES_TABLE, RandomBytes(40, 4));  // 48 bytes
    for (AesImplementation implementation : {AES_TABLE, AES_NI}) {
        if (implementation == AES_NI && !AesNiSupported()) continue;
        const CChunkCipher cipher = Keyed(implementation, CIPHER_DECRYPT);
        Bytes plain(48, 0xEE);
        ASSERT_EQ(cipher.Unseal(sealed.data(), 40, plain.data()), CIPHER_OK);
        EXPECT_EQ(Bytes(plain.begin() + 32, plain.end()), Bytes(16, 0xEE)) << AesImplementationName(implementation);
    }
}

TEST_F(ChunkCipherTest, TheSwitchPicksThePath) {
    SetAesNiAllowed(false);
    EXPECT_EQ(ActiveAesImplementation(), AES_TABLE);
    CChunkCipher cipher(CHUNK);
    ASSERT_EQ(cipher.Init(CIPHER_ENCRYPT, KEY, CIPHER_KEY_256), CIPHER_OK);
    EXPECT_EQ(cipher.Implementation(), AES_TABLE);

    SetAesNiAllowed(true);
    const AesImplementation expected = AesNiSupported() ? AES_NI : AES_TABLE;
    EXPECT_EQ(ActiveAesImplementation(), expected);
    ASSERT_EQ(cipher.Init(CIPHER_ENCRYPT, KEY, CIPHER_KEY_256), CIPHER_OK);
    EXPECT_EQ(cipher.Implementation(), expected);
    // A chunk size the lanes cannot cut into whole blocks stays on the tables.
    CChunkCipher odd(CHUNK + 1);
    ASSERT_EQ(odd.Init(CIPHER_ENCRYPT, KEY, CIPHER_KEY_256), CIPHER_OK);
    EXPECT_EQ(odd.Implementation(), AES_TABLE);
}

TEST_F(ChunkCipherTest, DetectionAgreesWithTheCompilersOwnProbe) {
    const bool compilerSays = __builtin_cpu_supports("aes") && __builtin_cpu_supports("sse4.1");
    EXPECT_EQ(AesNiSupported(), compilerSays);
    std::printf("AES implementation in use: %s\n", AesImplementationName(ActiveAesImplementation()));
}

TEST_F(ChunkCipherTest, RefusesLikeTheBlockCipher) {
    for (AesImplementation implementation : {AES_TABLE, AES_NI}) {
        if (implementation == AES_NI && !AesNiSupported()) continue;
        SCOPED_TRACE(AesImplementationName(implementation));
        SetAesNiAllowed(implementation == AES_NI);
        uint8_t in[32] = {}, out[48] = {};

        CChunkCipher fresh(CHUNK);
        EXPECT_EQ(fresh.Seal(in, 32, out), CIPHER_NOT_READY);
        EXPECT_EQ(fresh.Unseal(in, 32, out), CIPHER_NOT_READY);

        CChunkCipher encryptor(CHUNK);
        ASSERT_EQ(encryptor.Init(CIPHER_ENCRYPT, KEY, CIPHER_KEY_256), CIPHER_OK);
        EXPECT_EQ(encryptor.Unseal(in, 32, out), CIPHER_WRONG_DIRECTION);
        CChunkCipher decryptor(CHUNK);
        ASSERT_EQ(decryptor.Init(CIPHER_DECRYPT, KEY, CIPHER_KEY_256), CIPHER_OK);
        EXPECT_EQ(decryptor.Seal(in, 32, out), CIPHER_NOT_READY);

        // A failed re-key leaves nothing usable behind.
        EXPECT_EQ(encryptor.Init(CIPHER_ENCRYPT, KEY, 3), CIPHER_BAD_KEY_LENGTH);
        EXPECT_EQ(encryptor.Seal(in, 32, out), CIPHER_NOT_READY);
        EXPECT_EQ(decryptor.Init(CIPHER_DECRYPT, nullptr, CIPHER_KEY_256), CIPHER_NO_KEY);
        EXPECT_EQ(decryptor.Unseal(in, 32, out), CIPHER_NOT_READY);
    }
}

}  // namespace
