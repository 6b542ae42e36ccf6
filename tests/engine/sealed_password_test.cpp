// Small files sealed with a Chinese password by the Linux tool and by the Windows tool: each
// build opens both, so the password's bytes and the tag are the same on either platform.
#include <gtest/gtest.h>

#include <string>

#include "crypto/file_cipher.h"
#include "platform/fs.h"
#include "tests/support/test_files.h"

namespace {

const char PASSWORD[] = "\xE5\xAF\x86\xE7\xA0\x81";  // 密码, digested as C3 DC C2 EB

TEST(SealedPasswordTest, FileSealedOnEitherPlatformOpensWithTheSamePassword) {
    const struct {
        const char* name;
        const char* content;
    } cases[] = {
        {"sealed_on_linux", "Sealed with the password \xE5\xAF\x86\xE7\xA0\x81 on Linux.\n"},
        {"sealed_on_windows", "Sealed with the password \xE5\xAF\x86\xE7\xA0\x81 on Windows.\n"},
    };
    ScratchDir dir;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = dir.File(c.name);
        const Bytes sealed = ReadBytes(platform::JoinPath(OSTRILAN_TEST_DATA, c.name));
        ASSERT_GT(sealed.size(), 32u + CONTAINER_HEADER_SIZE);
        WriteBytes(path, sealed);

        CFileCipher cipher;
        cipher.SetChunkSizeKB(CHUNK_SIZE_KB);
        EXPECT_EQ(std::string(sealed.end() - 32, sealed.end()), cipher.PasswordTag(PASSWORD));
        const std::string digits = cipher.ReadSignature(path);
        ASSERT_EQ(digits.size(), static_cast<size_t>(SIGNATURE_LENGTH));
        int signature[SIGNATURE_LENGTH];
        for (int i = 0; i < SIGNATURE_LENGTH; ++i) signature[i] = digits[i] - '0';

        ASSERT_EQ(cipher.DecryptFile(path, PASSWORD, signature, static_cast<int64_t>(sealed.size()) - 32), FC_OK);
        EXPECT_EQ(ReadText(path), c.content);
    }
}

}  // namespace
