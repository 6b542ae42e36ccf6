/*
 * Encrypts two copies of the same data through the file cipher, one on the tables and one on the
 * fastest path, and wants identical containers. Each container is then decrypted by the path that
 * did not write it, and both must return the original bytes.
 */
#include <gtest/gtest.h>

#include <string>

#include "crypto/chunk_cipher.h"
#include "crypto/file_cipher.h"
#include "tests/support/test_files.h"

namespace {

// Only sets the test lengths; the cipher gets its size from CHUNK_SIZE_KB, so the two must agree
// for the lengths to end where intended.
const int CHUNK = 179200;
const int SIGNATURE[SIGNATURE_LENGTH] = {2, 0, 2, 6, 1, 2, 2, 2, 0, 4, 4, 5, 0, 0, 0, 0, 0, 0, 0};

class FilePathsTest : public ::testing::Test {
protected:
    void TearDown() override { LimitAesImplementation(AES_VAES); }

    // The cap comes before the cipher is built, and a new cipher each time carries no state
    // between runs. The result replaces the file's contents.
    static int Run(AesImplementation path, bool encrypt, const std::string& file) {
        LimitAesImplementation(path);
        CFileCipher cipher;
        cipher.SetChunkSizeKB(CHUNK_SIZE_KB);
        return encrypt ? cipher.EncryptFile(file, "password", SIGNATURE) : cipher.DecryptFile(file, "password", SIGNATURE);
    }

    ScratchDir m_dir;
};

// A container is the same bytes whichever path wrote it, and either path reads it back.
TEST_F(FilePathsTest, SealedByOnePathUnsealedByTheOther) {
    const AesImplementation fast = AesBestSupported();
    if (fast == AES_TABLE) GTEST_SKIP() << "this processor has no AES-NI";
    // Short, a few chunks with a partial one, and more chunks than one read takes.
    for (size_t length : {size_t(1), size_t(3 * CHUNK + 7), size_t(20 * CHUNK + 100)}) {
        SCOPED_TRACE("length " + std::to_string(length));
        const Bytes plain = RandomBytes(length, static_cast<uint32_t>(length));
        const std::string byTables = m_dir.File("tables.bin"), byFast = m_dir.File("fast.bin");
        WriteBytes(byTables, plain);
        WriteBytes(byFast, plain);
        ASSERT_EQ(Run(AES_TABLE, true, byTables), FC_OK);
        ASSERT_EQ(Run(fast, true, byFast), FC_OK);
        // Compared before the decryptions below, which overwrite both containers.
        ASSERT_EQ(ReadBytes(byFast), ReadBytes(byTables));

        ASSERT_EQ(Run(fast, false, byTables), FC_OK);
        ASSERT_EQ(Run(AES_TABLE, false, byFast), FC_OK);
        EXPECT_EQ(ReadBytes(byTables), plain);
        EXPECT_EQ(ReadBytes(byFast), plain);
    }
}

}  // namespace
