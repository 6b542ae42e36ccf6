#include "crypto/password_digest.h"

#include <gtest/gtest.h>

#include <cctype>
#include <optional>
#include <string>

#include "crypto/file_cipher.h"
#include "platform/text_codec.h"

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

// The password arrives as UTF-8 on every platform and is digested in code page 936, so a
// file sealed with a Chinese password on one platform opens on the other. The values are
// the tags of the code-page bytes (shown beside each), computed outside the program.
TEST(PasswordDigestTest, NonAsciiPasswordIsDigestedInCodePage936) {
    const struct {
        const char* utf8;
        const char* tag;
    } cases[] = {
        {"\xE5\xAF\x86\xE7\xA0\x81", "d2293E30f0C964C5F6242486aa8a483c"},  // 密码: C3 DC C2 EB
        {"\xE5\xA4\xA7\xE6\x96\x87\xE4\xBB\xB6\xE5\x8A\xA0\xE5\xAF\x86",  // 大文件加密
         "3359936Ab62396DF7C3C899ec1fbaf50"},
        {"pass \xE5\xAF\x86\xE7\xA0\x81 1", "93df19F405497D06235659e24c3530c6"},
        {"\xEF\xBC\x8C\xC2\xB7\xE2\x80\x94", "5dc43EEEbb140D35A9C24361b8fcbd50"},  // ，·— : A3 AC A1 A4 A1 AA
        {"caf\xC3\xA9", "530bD1CD2bDDE1E3FE75c144305c306f"},                         // é: A8 A6
        // No form in the code page (the password rule refuses it): its UTF-8 bytes.
        {"\xF0\x9F\x94\x91", "48c9F1A275DC8159C2375b811a526108"},
    };
    CPasswordDigest digest;
    CFileCipher cipher;
    for (const auto& c : cases) {
        EXPECT_STREQ(digest.MakeTag(c.utf8), c.tag) << c.tag;
        EXPECT_EQ(cipher.PasswordTag(c.utf8), c.tag);
    }
}

// Every character of the Basic Multilingual Plane takes the same code-page form (or has none)
// in both builds: the digest of the whole table is pinned, so a table that differs between the
// platforms' converters fails on one of them.
TEST(PasswordDigestTest, CodePageFormsAreTheSameOnEveryPlatform) {
    std::string table;
    int withForm = 0;
    for (uint32_t cp = 1; cp <= 0xFFFF; ++cp) {
        if (cp >= 0xD800 && cp <= 0xDFFF) continue;
        std::string utf8;
        if (cp < 0x80) {
            utf8 += static_cast<char>(cp);
        } else if (cp < 0x800) {
            utf8 += static_cast<char>(0xC0 | (cp >> 6));
            utf8 += static_cast<char>(0x80 | (cp & 0x3F));
        } else {
            utf8 += static_cast<char>(0xE0 | (cp >> 12));
            utf8 += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
            utf8 += static_cast<char>(0x80 | (cp & 0x3F));
        }
        const std::optional<std::string> form = platform::Utf8ToCp936(utf8);
        withForm += form.has_value();
        table += static_cast<char>(form ? form->size() : 0xFF);
        if (form) table += *form;
    }
    uint8_t digest[16];
    CPasswordDigest::Md5(table.data(), table.size(), digest);
    std::string hex;
    for (uint8_t b : digest) {
        hex += "0123456789abcdef"[b >> 4];
        hex += "0123456789abcdef"[b & 15];
    }
    EXPECT_EQ(withForm, 21919);
    EXPECT_EQ(hex, "2b9919c81440b0677bab9ec1b306f01e");

    // Beyond the plane, and text that is not UTF-8: no form anywhere.
    for (const char* text : {"\xF0\xA0\x80\x80", "\xF0\x9F\x94\x91", "\xC3(", "\x80", "\xED\xA0\x80", "\xC3\xDC\xC2\xEB"})
        EXPECT_FALSE(platform::Utf8ToCp936(text).has_value()) << testing::PrintToString(std::string(text));
}

}  // namespace
