// Native only: the system's openssl decrypts every chunk of a sealed file on its own.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "crypto/file_cipher.h"
#include "tests/engine/engine_fixtures.h"
#include "tests/support/test_files.h"

namespace {

// Seals random files with CFileCipher, cuts each sealed body into chunks and compares what openssl
// makes of each with the matching stretch of plain bytes. The walk starts after
// CONTAINER_HEADER_SIZE and advances by sealed length, which differs from the plain length only
// for a short last chunk.
const int64_t C = 179200;

int OpensslDecrypt(const std::string& key, bool padded, const std::string& in, const std::string& out) {
    // The key's characters are the raw AES key bytes, hence the hex for -K. Without -nopad,
    // openssl would take the end of a full chunk for padding and reject or trim it.
    const std::string command = "openssl enc -d -aes-256-cbc -K " + Hex(reinterpret_cast<const uint8_t*>(key.data()), key.size()) +
                                " -iv 00000000000000000000000000000000" + (padded ? "" : " -nopad") + " -in '" + in +
                                "' -out '" + out + "' 2>/dev/null";
    return std::system(command.c_str());
}

TEST(OpensslCrossCheck, EveryChunkDecryptsToItsStretchOfThePlainFile) {
    for (int64_t length : {C - 5, C, 2 * C + 1000, 2 * C + 16}) {
        SCOPED_TRACE(length);
        ScratchDir dir;
        const std::string path = dir.File("f");
        const Bytes plain = RandomBytes(static_cast<size_t>(length), 21);
        WriteBytes(path, plain);
        CFileCipher cipher;
        cipher.SetChunkSizeKB(CHUNK_SIZE_KB);
        ASSERT_EQ(cipher.EncryptFile(path, "openssl check", SIGNATURE), FC_OK);
        const Bytes sealed = ReadBytes(path);
        const std::string key = cipher.PasswordTag("openssl check");

        int64_t bodyOffset = CONTAINER_HEADER_SIZE;
        for (int64_t start = 0; start < length; start += C) {
            const int64_t plainCount = std::min(C, length - start);
            const bool padded = plainCount < C;
            // A short chunk gains 1 to 16 padding bytes: 1000 becomes 1008, and 16 becomes 32.
            const int64_t sealedCount = padded ? (plainCount / 16 + 1) * 16 : C;
            WriteBytes(dir.File("chunk"), Bytes(sealed.begin() + bodyOffset, sealed.begin() + bodyOffset + sealedCount));
            ASSERT_EQ(OpensslDecrypt(key, padded, dir.File("chunk"), dir.File("plain")), 0) << "chunk at " << start;
            EXPECT_TRUE(ReadBytes(dir.File("plain")) == Bytes(plain.begin() + start, plain.begin() + start + plainCount))
                << "chunk at " << start;
            bodyOffset += sealedCount;
        }
        // Nothing may follow the last chunk.
        EXPECT_EQ(bodyOffset, static_cast<int64_t>(sealed.size()));
    }
}

}  // namespace
