/*
 * Checks the AES block cipher against published vectors and pins the contract its callers depend
 * on. Hex strings become bytes, a helper returns an object already initialised for one mode,
 * direction and key, and the tests then encrypt with padding or decrypt whole blocks. Encryption
 * counts its input in bytes and decryption in bits, so the tests multiply by eight. An object must
 * pass Init before use; after a failed Init it answers that it is not ready, whatever it held
 * before.
 */
#include "crypto/block_cipher.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "tests/support/test_files.h"

namespace {

// Takes two digits at a time, so "2b7e" gives 0x2b, 0x7e. An empty string gives no bytes, which is
// how a missing vector is expressed, and a last odd digit is dropped. The test i + 1 < size avoids
// the wrap that size - 1 would have on an empty string. std::stoi throws when a pair does not
// start with a hex digit.
Bytes FromHex(const std::string& hex) {
    Bytes bytes;
    for (size_t i = 0; i + 1 < hex.size(); i += 2) bytes.push_back(static_cast<uint8_t>(std::stoi(hex.substr(i, 2), nullptr, 16)));
    return bytes;
}

// One published case, all values in hex. Key length is one of the CIPHER_KEY constants that Init
// takes and has to agree with the number of digits in the key.
struct Vector {
    const char* name;
    int mode;
    int keyLength;
    const char* key;
    const char* iv;  // empty: none given
    const char* plain;
    const char* cipher;
};

// Four blocks: 128 hex digits, 64 bytes. The modes and key sizes of the SP 800-38A cases share it.
const char SP800_PLAIN[] =
    "6bc1bee22e409f96e93d7e117393172aae2d8a571e03ac9c9eb76fac45af8e51"
    "30c81c46a35ce411e5fbc1191a0a52eff69f2445df4f9b17ad2b417be66c3710";
const char KEY_128[] = "2b7e151628aed2a6abf7158809cf4f3c";
const char KEY_192[] = "8e73b0f7da0e6452c810f32b809079e562f8ead2522c6b7b";
const char KEY_256[] = "603deb1015ca71be2b73aef0857d77811f352c073b6108d72d9810a30914dff4";
const char SP800_IV[] = "000102030405060708090a0b0c0d0e0f";

// FIPS-197 Appendix C and SP 800-38A Appendix F.
const Vector VECTORS[] = {
    {"FIPS-197 C.1", CIPHER_ECB, CIPHER_KEY_128, "000102030405060708090a0b0c0d0e0f", "",
     "00112233445566778899aabbccddeeff", "69c4e0d86a7b0430d8cdb78070b4c55a"},
    {"FIPS-197 C.2", CIPHER_ECB, CIPHER_KEY_192, "000102030405060708090a0b0c0d0e0f1011121314151617", "",
     "00112233445566778899aabbccddeeff", "dda97ca4864cdfe06eaf70a0ec0d7191"},
    {"FIPS-197 C.3", CIPHER_ECB, CIPHER_KEY_256, "000102030405060708090a0b0c0d0e0f101112131415161718191a1b1c1d1e1f",
     "", "00112233445566778899aabbccddeeff", "8ea2b7ca516745bfeafc49904b496089"},
    {"SP800-38A F.1.1 ECB-AES128", CIPHER_ECB, CIPHER_KEY_128, KEY_128, "", SP800_PLAIN,
     "3ad77bb40d7a3660a89ecaf32466ef97f5d3d58503b9699de785895a96fdbaaf"
     "43b1cd7f598ece23881b00e3ed0306887b0c785e27e8ad3f8223207104725dd4"},
    {"SP800-38A F.1.3 ECB-AES192", CIPHER_ECB, CIPHER_KEY_192, KEY_192, "", SP800_PLAIN,
     "bd334f1d6e45f25ff712a214571fa5cc974104846d0ad3ad7734ecb3ecee4eef"
     "ef7afd2270e2e60adce0ba2face6444e9a4b41ba738d6c72fb16691603c18e0e"},
    {"SP800-38A F.1.5 ECB-AES256", CIPHER_ECB, CIPHER_KEY_256, KEY_256, "", SP800_PLAIN,
     "f3eed1bdb5d2a03c064b5a7e3db181f8591ccb10d410ed26dc5ba74a31362870"
     "b6ed21b99ca6f4f9f153e7b1beafed1d23304b7a39f9f3ff067d8d8f9e24ecc7"},
    {"SP800-38A F.2.1 CBC-AES128", CIPHER_CBC, CIPHER_KEY_128, KEY_128, SP800_IV, SP800_PLAIN,
     "7649abac8119b246cee98e9b12e9197d5086cb9b507219ee95db113a917678b2"
     "73bed6b8e3c1743b7116e69e222295163ff1caa1681fac09120eca307586e1a7"},
    {"SP800-38A F.2.3 CBC-AES192", CIPHER_CBC, CIPHER_KEY_192, KEY_192, SP800_IV, SP800_PLAIN,
     "4f021db243bc633d7178183a9fa071e8b4d9ada9ad7dedf4e5e738763f69145a"
     "571b242012fb7ae07fa9baac3df102e008b0e27988598881d920a9e64f5615cd"},
    {"SP800-38A F.2.5/F.2.6 CBC-AES256", CIPHER_CBC, CIPHER_KEY_256, KEY_256, SP800_IV, SP800_PLAIN,
     "f58c4c04d6e5f1ba779eabfb5f7bfbd69cfc4e967edb808d679f777bc6702c7d"
     "39f23369a9d9bacfa530e26304231461b2eb05e2c39be9fcda6c19078c6a9d1b"},
};

// An empty vector is passed to Init as a null pointer. The check is EXPECT because ASSERT returns
// from the function without a value and would not compile here; a failed Init is therefore
// reported, and the object is returned all the same.
CBlockCipher Ready(int mode, int direction, const Bytes& key, int keyLength, const Bytes& iv) {
    CBlockCipher cipher;
    EXPECT_EQ(cipher.Init(mode, direction, key.data(), keyLength, iv.empty() ? nullptr : iv.data()), CIPHER_OK);
    return cipher;
}

TEST(BlockCipherTest, PublishedVectorsEncryptAndDecrypt) {
    for (const Vector& v : VECTORS) {
        SCOPED_TRACE(v.name);
        const Bytes key = FromHex(v.key), iv = FromHex(v.iv), plain = FromHex(v.plain), expected = FromHex(v.cipher);
        const int n = static_cast<int>(plain.size());

        const CBlockCipher encryptor = Ready(v.mode, CIPHER_ENCRYPT, key, v.keyLength, iv);
        Bytes sealed(n + 16);
        // The published inputs are whole blocks, so padding adds a full block: 16 bytes become 32,
        // and 64 become 80. The vectors do not cover that extra block, so only the first n bytes
        // are compared with them.
        ASSERT_EQ(encryptor.EncryptPadded(plain.data(), n, sealed.data()), n + 16);
        EXPECT_EQ(Hex(sealed.data(), n), Hex(expected.data(), n));

        const CBlockCipher decryptor = Ready(v.mode, CIPHER_DECRYPT, key, v.keyLength, iv);
        Bytes opened(n + 16);
        // The length is in bits, both as argument and as result: 80 bytes are 640. Decryption does
        // not strip the padding, so the last block must come out as sixteen bytes of 0x10.
        ASSERT_EQ(decryptor.DecryptBlocks(sealed.data(), 8 * (n + 16), opened.data()), 8 * (n + 16));
        EXPECT_EQ(Hex(opened.data(), n), Hex(plain.data(), n));
        EXPECT_EQ(Hex(opened.data() + n, 16), "10101010101010101010101010101010");

        // The single-block operations agree with the first ECB block.
        if (v.mode == CIPHER_ECB) {
            uint8_t block[16], back[16];
            encryptor.EncryptBlock(plain.data(), block);
            decryptor.DecryptBlock(block, back);
            EXPECT_EQ(Hex(block, 16), Hex(expected.data(), 16));
            EXPECT_EQ(Hex(back, 16), Hex(plain.data(), 16));
        }
    }
}

// The last round key word sits at index 4 * rounds + 3, which is 43, 51 and 59 for the three key
// sizes. It depends on every step of the expansion before it. An object initialised for decryption
// must hold the same encryption schedule.
TEST(BlockCipherTest, KeyScheduleMatchesFipsAppendixAInBothDirections) {
    struct {
        const char* key;
        int keyLength;
        int rounds;
        uint32_t lastWord;
    } cases[] = {{KEY_128, CIPHER_KEY_128, 10, 0xb6630ca6}, {KEY_192, CIPHER_KEY_192, 12, 0x01002202},
                 {KEY_256, CIPHER_KEY_256, 14, 0x706c631e}};
    for (const auto& c : cases) {
        for (int direction : {CIPHER_ENCRYPT, CIPHER_DECRYPT}) {
            const CBlockCipher cipher = Ready(CIPHER_CBC, direction, FromHex(c.key), c.keyLength, {});
            EXPECT_EQ(cipher.Rounds(), c.rounds);
            EXPECT_EQ(cipher.EncryptRoundKeys()[4 * c.rounds + 3], c.lastWord) << c.key << " direction " << direction;
        }
    }
}

TEST(BlockCipherTest, PaddingIsPkcs7AndEachCallRestartsAtTheVector) {
    const Bytes key = RandomBytes(32, 1), iv = RandomBytes(16, 2);
    const CBlockCipher encryptor = Ready(CIPHER_CBC, CIPHER_ENCRYPT, key, CIPHER_KEY_256, iv);
    const CBlockCipher decryptor = Ready(CIPHER_CBC, CIPHER_DECRYPT, key, CIPHER_KEY_256, iv);
    // The pad is 16 - n % 16, never zero: 40 bytes take 8 and make 48, while 16 bytes take a whole
    // block and make 32. Encrypting twice with one object must give equal bytes, so no chaining
    // state may survive a call.
    struct {
        int n;
        int result;
        int pad;
    } cases[] = {{1, 16, 15}, {15, 16, 1}, {16, 32, 16}, {32, 48, 16}, {40, 48, 8}, {179200, 179216, 16}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.n);
        const Bytes plain = RandomBytes(c.n, c.n);
        Bytes first(c.result), second(c.result);
        ASSERT_EQ(encryptor.EncryptPadded(plain.data(), c.n, first.data()), c.result);
        ASSERT_EQ(encryptor.EncryptPadded(plain.data(), c.n, second.data()), c.result);
        EXPECT_EQ(first, second);

        // Decrypted in place: the input followed by `pad` bytes of value `pad`.
        ASSERT_EQ(decryptor.DecryptBlocks(first.data(), 8 * c.result, first.data()), 8 * c.result);
        Bytes expected = plain;
        expected.insert(expected.end(), c.pad, static_cast<uint8_t>(c.pad));
        EXPECT_EQ(first, expected);
    }
}

TEST(BlockCipherTest, EmptyInputAndPartialBlocksWriteNothingBeyond) {
    const Bytes key = RandomBytes(32, 3);
    const CBlockCipher encryptor = Ready(CIPHER_CBC, CIPHER_ENCRYPT, key, CIPHER_KEY_256, {});
    const CBlockCipher decryptor = Ready(CIPHER_CBC, CIPHER_DECRYPT, key, CIPHER_KEY_256, {});
    const Bytes input = RandomBytes(48, 4);
    // The 0xAA fill shows any write: the five calls that return 0 must leave all 64 bytes as they
    // are.
    Bytes output(64, 0xAA);

    EXPECT_EQ(encryptor.EncryptPadded(input.data(), 0, output.data()), 0);
    EXPECT_EQ(encryptor.EncryptPadded(input.data(), -5, output.data()), 0);
    EXPECT_EQ(encryptor.EncryptPadded(nullptr, 16, output.data()), 0);
    EXPECT_EQ(decryptor.DecryptBlocks(input.data(), 0, output.data()), 0);
    EXPECT_EQ(decryptor.DecryptBlocks(nullptr, 128, output.data()), 0);
    EXPECT_EQ(output, Bytes(64, 0xAA));

    // 300 bits hold two whole blocks, so 256 bits are decrypted and the other 44 ignored. Bytes 0
    // to 31 change and those from 32 on keep the fill.
    EXPECT_EQ(decryptor.DecryptBlocks(input.data(), 300, output.data()), 256);
    EXPECT_NE(Bytes(output.begin(), output.begin() + 32), Bytes(32, 0xAA));
    EXPECT_EQ(Bytes(output.begin() + 32, output.end()), Bytes(32, 0xAA));
}

TEST(BlockCipherTest, InitChecksInOrderAndAFailureLeavesTheObjectNotReady) {
    const Bytes key = RandomBytes(32, 5);
    // Several arguments are wrong at once to pin the order of the checks: mode, direction, key
    // length, then key. The first case has all four wrong and must answer for the mode.
    struct {
        int mode, direction, keyLength;
        bool withKey;
        int expected;
    } cases[] = {
        {2, 7, 9, false, CIPHER_BAD_MODE},          // mode first; the dropped feedback mode is unknown
        {-1, CIPHER_ENCRYPT, CIPHER_KEY_256, true, CIPHER_BAD_MODE},
        {CIPHER_CBC, 2, 9, false, CIPHER_BAD_DIRECTION},
        {CIPHER_ECB, CIPHER_DECRYPT, 3, false, CIPHER_BAD_KEY_LENGTH},
        {CIPHER_ECB, CIPHER_DECRYPT, -1, true, CIPHER_BAD_KEY_LENGTH},
        {CIPHER_CBC, CIPHER_ENCRYPT, CIPHER_KEY_128, false, CIPHER_NO_KEY},
    };
    uint8_t in[32] = {}, out[48] = {};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.expected);
        CBlockCipher cipher;
        // Each case starts from a successful Init, so the failing one after it has to take the
        // ready state away again.
        ASSERT_EQ(cipher.Init(CIPHER_CBC, CIPHER_ENCRYPT, key.data(), CIPHER_KEY_256), CIPHER_OK);
        EXPECT_EQ(cipher.Init(c.mode, c.direction, c.withKey ? key.data() : nullptr, c.keyLength), c.expected);
        EXPECT_EQ(cipher.EncryptPadded(in, 32, out), CIPHER_NOT_READY);
        EXPECT_EQ(cipher.DecryptBlocks(in, 256, out), CIPHER_NOT_READY);
    }

    CBlockCipher fresh;
    EXPECT_EQ(fresh.EncryptPadded(in, 32, out), CIPHER_NOT_READY);
    EXPECT_EQ(fresh.DecryptBlocks(in, 256, out), CIPHER_NOT_READY);
}

TEST(BlockCipherTest, EachObjectWorksOnlyInItsDirectionAndReKeys) {
    const Bytes key = FromHex(KEY_256), plain = FromHex(SP800_PLAIN);
    uint8_t out[80] = {};
    CBlockCipher cipher;
    ASSERT_EQ(cipher.Init(CIPHER_CBC, CIPHER_DECRYPT, key.data(), CIPHER_KEY_256), CIPHER_OK);
    // The two misuses answer differently: encrypting with a decrypting object is "not ready",
    // decrypting with an encrypting one is "wrong direction".
    EXPECT_EQ(cipher.EncryptPadded(plain.data(), 64, out), CIPHER_NOT_READY);

    // The bytes of the vector are a temporary that is gone after this statement, so the encryption
    // below gives the published block only if Init kept its own copy.
    ASSERT_EQ(cipher.Init(CIPHER_CBC, CIPHER_ENCRYPT, key.data(), CIPHER_KEY_256, FromHex(SP800_IV).data()), CIPHER_OK);
    EXPECT_EQ(cipher.DecryptBlocks(plain.data(), 512, out), CIPHER_WRONG_DIRECTION);
    ASSERT_EQ(cipher.EncryptPadded(plain.data(), 64, out), 80);
    EXPECT_EQ(Hex(out, 16), "f58c4c04d6e5f1ba779eabfb5f7bfbd6");
}

}  // namespace
