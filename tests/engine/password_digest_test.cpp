#include "crypto/password_digest.h"

#include <gtest/gtest.h>

#include <cctype>
#include <string>

#include "crypto/file_cipher.h"

namespace {

std::string Lower(std::string text) {
    for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return text;
}

TEST(PasswordDigestTest, LowerCasedTagIsTheRfc1321Digest) {
    const struct {
        std::string input;
        const char* digest;
    } suite[] = {
        {"", "d41d8cd98f00b204e9800998ecf8427e"},
        {"a", "0cc175b9c0f1b6a831c399e269772661"},
        {"abc", "900150983cd24fb0d6963f7d28e17f72"},
        {"message digest", "f96b697d7cb7938d525a2f31aaf161d0"},
        {"abcdefghijklmnopqrstuvwxyz", "c3fcd3d76192e4007dfb496cca67e13b"},
        {"ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789", "d174ab98d277d9f5a5611c2c9f419d9f"},
        {"12345678901234567890123456789012345678901234567890123456789012345678901234567890",
         "57edf4a22be3c955ac49da2e2107b67a"},
    };
    CPasswordDigest digest;
    for (const auto& c : suite) {
        const std::string tag = digest.MakeTag(c.input);
        EXPECT_EQ(tag.size(), 32u);
        EXPECT_EQ(Lower(tag), c.digest) << '"' << c.input << '"';
    }
}

TEST(PasswordDigestTest, PinnedTagsAreStableAcrossObjectsAndCalls) {
    CPasswordDigest digest;
    EXPECT_STREQ(digest.MakeTag("abc"), "900150983cD24FB0D6963f7d28e17f72");
    EXPECT_STREQ(digest.MakeTag("password"), "5f4dCC3B5aA765D61D8327deb882cf99");
    EXPECT_STREQ(digest.MakeTag("abc"), "900150983cD24FB0D6963f7d28e17f72");
    CFileCipher cipher;
    EXPECT_EQ(cipher.PasswordTag("password"), "5f4dCC3B5aA765D61D8327deb882cf99");
}

TEST(PasswordDigestTest, LetterCaseIsFixedPerBytePosition) {
    // Byte positions rendered upper case by the pinned generator and seed.
    const bool upper[16] = {false, false, true,  true,  false, true,  true,  true,
                            true,  true,  false, false, false, false, false, false};
    CPasswordDigest digest;
    for (const char* password : {"abc", "password", "Ost7#r2L", "大文件加密", "x"}) {
        const std::string tag = digest.MakeTag(password);
        for (int i = 0; i < 32; ++i) {
            const char c = tag[i];
            ASSERT_TRUE(std::isxdigit(static_cast<unsigned char>(c))) << tag;
            if (std::isalpha(static_cast<unsigned char>(c))) {
                EXPECT_EQ(std::isupper(static_cast<unsigned char>(c)) != 0, upper[i / 2]) << tag << " at " << i;
            }
        }
    }
}

}  // namespace
