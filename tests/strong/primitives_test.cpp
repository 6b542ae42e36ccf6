// Published vectors for the primitives under the strong container.
#include "crypto/strong_primitives.h"

#include <gtest/gtest.h>

#include <string>

#include "tests/strong/strong_fixtures.h"

namespace {

// Half-open: Range(0x00, 0x0d) gives the 13 bytes 00 to 0c. The bounds are int because A.2 runs up
// to 0x100, which a uint8_t could not hold.
Bytes Range(int from, int to) {
    Bytes bytes;
    for (int b = from; b < to; ++b) bytes.push_back(static_cast<uint8_t>(b));
    return bytes;
}

// The output lengths matter as much as the inputs: SHA-256 gives 32 bytes per expansion block, so
// 42 bytes end inside the second block and 82 (32 + 32 + 18) inside the third. A.3 passes an empty
// salt and an empty info, with length 0.
TEST(StrongPrimitives, HkdfRfc5869Sha256Vectors) {
    ASSERT_GCRYPT();
    const struct {
        const char* name;
        Bytes input, salt, info;
        size_t length;
        const char* okm;
    } cases[] = {
        {"A.1", Bytes(22, 0x0b), Range(0x00, 0x0d), Range(0xf0, 0xfa), 42,
         "3cb25f25faacd57a90434f64d0362f2a2d2d0a90cf1a5a4c5db02d56ecc4c5bf34007208d5b887185865"},
        {"A.2", Range(0x00, 0x50), Range(0x60, 0xb0), Range(0xb0, 0x100), 82,
         "b11e398dc80327a1c8e7f78c596a49344f012eda2d4efad8a050cc4c19afa97c59045a99cac7827271cb41c65e590e09"
         "da3275600c2f09b8367793a9aca3db71cc30c58179ec3e87c14c01d5c1f3434f1d87"},
        {"A.3", Bytes(22, 0x0b), Bytes(), Bytes(), 42,
         "8da4e775a563c18f715f802a063c5a31b8a11f5c5ee1879ec3454e5f3c738d2d9d201395faa4b61a96c8"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Bytes okm(c.length);
        ASSERT_TRUE(HkdfSha256(*Gcrypt(), c.input.data(), c.input.size(), c.salt.data(), c.salt.size(),
                               c.info.data(), c.info.size(), okm.data(), okm.size()));
        EXPECT_EQ(Hex(okm.data(), okm.size()), c.okm);
    }
}

TEST(StrongPrimitives, Argon2idRfc9106Vector) {
    ASSERT_GCRYPT();
    // Section 5.3: 32 KiB, 3 passes, 4 lanes, with a secret and associated data.
    const Bytes password(32, 0x01), salt(16, 0x02), secret(8, 0x03), associated(12, 0x04);
    // The four initialisers cover password and salt; the optional secret and associated data are
    // set by name below. The input refers to the vectors' bytes, so they must outlive the call.
    Argon2Input input = {password.data(), password.size(), salt.data(), salt.size()};
    input.secret = secret.data();
    input.secretLength = secret.size();
    input.associated = associated.data();
    input.associatedLength = associated.size();
    uint8_t tag[32];
    ASSERT_EQ(Argon2id(*Gcrypt(), input, 32, 3, 4, tag, sizeof tag), KDF_OK);
    EXPECT_EQ(Hex(tag, sizeof tag), "0d640df58d78766c08c037a34a8b53c9d01ef0452d75b65eb52520e96b01e659");
}

// One top bit is changed in the first, a middle and the last byte, so a comparison that skips
// either end or looks only at low bits fails here.
TEST(StrongPrimitives, ConstantTimeCompareFindsAnyDifference) {
    const Bytes a(32, 0x5a);
    for (size_t at : {0u, 17u, 31u}) {
        Bytes b = a;
        b[at] ^= 0x80;
        EXPECT_FALSE(SameBytesConstantTime(a.data(), b.data(), a.size())) << at;
    }
    EXPECT_TRUE(SameBytesConstantTime(a.data(), a.data(), a.size()));
}

}  // namespace
