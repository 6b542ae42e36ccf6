/*
 * Checks sealing and unsealing of a file in place, and of the same bytes in memory. Most tests
 * write one file into a scratch folder, run the cipher on it, then compare its result code, the
 * file's bytes and the folder's names, so that a leftover temporary file shows up. A container is
 * a 25-byte header (19 signature values, two pad digits, four fixed bytes), then the encrypted
 * body and an optional trailer. Unsealing needs the password and signature used for sealing, and
 * the faults test makes single file operations fail to show that the source survives.
 */
#include "crypto/file_cipher.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <utility>
#include <vector>

#include "platform/faults.h"
#include "platform/fs.h"
#include "tests/support/test_files.h"
#include "tests/engine/engine_fixtures.h"

namespace {

using platform::faults::Kind;
using platform::faults::Op;

// 175 * 1024, the bytes in one chunk at CHUNK_SIZE_KB. It is a multiple of 16, so a full chunk is
// a whole number of cipher blocks.
const int64_t C = 179200;

std::string Repeat(const std::string& text, int times) {
    std::string result;
    for (int i = 0; i < times; ++i) result += text;
    return result;
}

class FileCipherTest : public ::testing::Test {
protected:
    FileCipherTest() { m_cipher.SetChunkSizeKB(CHUNK_SIZE_KB); }
    // The armed fault lives outside this object, so it is cleared here too, or a test that ended
    // early could hand it to the next one.
    ~FileCipherTest() override { platform::faults::Disarm(); }

    // The folder holds the one file and nothing left over by the cipher.
    void ExpectOnlyTheFile() { EXPECT_EQ(m_dir.Names(), std::vector<std::string>{"f"}); }

    // Must stay above the path, which is built from it: members are initialised in the order they
    // are declared.
    ScratchDir m_dir;
    const std::string m_path = m_dir.File("f");
    CFileCipher m_cipher;
};

TEST_F(FileCipherTest, ContainerSizeAndHeader) {
    // A body is padded to whole blocks except when the file is a whole number of chunks. One byte
    // pads to 16 and gives 25 + 16 = 41, with 15 stored as the digits 1 and 5. A file of C bytes
    // is stored unpadded, C + 25, yet its digits still say 16. An empty file is the header alone.
    const struct {
        int64_t length;
        int64_t sealed;
        uint8_t padTens, padUnits;
    } cases[] = {{0, 25, 1, 6}, {1, 41, 1, 5}, {15, 41, 0, 1}, {16, 57, 1, 6}, {C, C + 25, 1, 6}, {C + 1, C + 41, 1, 5}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.length);
        WriteBytes(m_path, RandomBytes(c.length, 7));
        ASSERT_EQ(m_cipher.EncryptFile(m_path, "pw", SIGNATURE), FC_OK);
        const Bytes sealed = ReadBytes(m_path);
        ASSERT_EQ(static_cast<int64_t>(sealed.size()), c.sealed);
        // The signature is stored as the values 0 to 9, one per byte, not as digit characters.
        EXPECT_EQ(Bytes(sealed.begin(), sealed.begin() + 19), Bytes(SIGNATURE, SIGNATURE + 19));
        EXPECT_EQ(sealed[19], c.padTens);
        EXPECT_EQ(sealed[20], c.padUnits);
        EXPECT_EQ(Hex(sealed.data() + 21, 4), "02080605");
        ExpectOnlyTheFile();
    }
}

// The seam a window's progress bar listens on: one call per run of eight chunks, the
// figures growing to the body's length, the same on the way back.
TEST_F(FileCipherTest, ProgressGrowsRunByRunToTheBodysLength) {
    // 8 * 179200 = 1433600 bytes, so the file is two full runs and five bytes, 2867205 in all, and
    // gives three calls.
    const int64_t run = 8 * C;
    const int64_t length = 2 * run + 5;
    WriteBytes(m_path, RandomBytes(length, 3));
    std::vector<std::pair<int64_t, int64_t>> heard;
    m_cipher.SetProgress([&](int64_t done, int64_t total) { heard.push_back({done, total}); });

    ASSERT_EQ(m_cipher.EncryptFile(m_path, "pw", SIGNATURE), FC_OK);
    EXPECT_EQ(heard, (std::vector<std::pair<int64_t, int64_t>>{{run, length}, {2 * run, length}, {length, length}}));

    heard.clear();
    // When unsealing, the total is the encrypted body without its header: the last five bytes were
    // padded to 16, so it is 11 more than the plain length.
    const int64_t body = 2 * run + 16;
    ASSERT_EQ(m_cipher.DecryptFile(m_path, "pw", SIGNATURE), FC_OK);
    EXPECT_EQ(heard, (std::vector<std::pair<int64_t, int64_t>>{{run, body}, {2 * run, body}, {body, body}}));
}

TEST_F(FileCipherTest, EveryLengthAroundChunkBoundariesRoundTrips) {
    std::vector<int64_t> lengths = {0, 1, 15, 16, 17, 2 * C - 1, 2 * C, 2 * C + 1, 3 * 1024 * 1024 + 123, 9 * C - 7};
    // These two loops cover every remainder by 16 just below a chunk boundary, where the pad count
    // and the whole-chunk rule meet. The length 9 * C - 7 above goes past the first run of eight
    // chunks.
    for (int64_t n = C - 17; n <= C + 1; ++n) lengths.push_back(n);
    for (int64_t n = 2 * C - 16; n < 2 * C; ++n) lengths.push_back(n);
    for (int64_t length : lengths) {
        SCOPED_TRACE(length);
        const Bytes plain = RandomBytes(static_cast<size_t>(length), static_cast<uint32_t>(length));
        WriteBytes(m_path, plain);
        ASSERT_EQ(m_cipher.EncryptFile(m_path, "secret", SIGNATURE), FC_OK);
        const Bytes sealed = ReadBytes(m_path);
        ASSERT_NE(sealed, plain);
        ASSERT_EQ(m_cipher.DecryptFile(m_path, "secret", SIGNATURE), FC_OK);
        EXPECT_TRUE(ReadBytes(m_path) == plain);
        ExpectOnlyTheFile();
    }
}

// A body of whole chunks with P = 16 is read as padded exactly when it decrypts to sixteen
// 0x10 bytes at its end; the one plain file that would be misread is refused.
TEST_F(FileCipherTest, WholeChunkBodiesWithFullPaddingAreToldApart) {
    const auto endingWith = [](int64_t length, const Bytes& tail) {
        Bytes bytes = RandomBytes(static_cast<size_t>(length), 11);
        std::copy(tail.begin(), tail.end(), bytes.end() - static_cast<std::ptrdiff_t>(tail.size()));
        return bytes;
    };
    // One byte away from a full pad, so it must be taken as content.
    Bytes almost(16, 0x10);
    almost[0] = 0x11;
    // A file of C - 16 bytes is padded to C, and one of C bytes is stored as it is: both give the
    // same body size and the same pad digits. Only the last decrypted block tells them apart, so a
    // file of whole chunks that itself ends in sixteen 0x10 is refused. At C - 32 the padded body
    // is C - 16, not a whole chunk, and the question does not arise.
    const struct {
        const char* name;
        Bytes plain;
        int expected;
    } cases[] = {
        {"one chunk ending in padding", endingWith(C, Bytes(16, 0x10)), FC_AMBIGUOUS_LENGTH},
        {"two chunks ending in padding", endingWith(2 * C, Bytes(16, 0x10)), FC_AMBIGUOUS_LENGTH},
        {"one chunk ending nearly in padding", endingWith(C, almost), FC_OK},
        {"one chunk ending in 15 padding bytes", endingWith(C, Bytes(15, 0x10)), FC_OK},
        {"16 short of a chunk, ending in padding", endingWith(C - 16, Bytes(16, 0x10)), FC_OK},
        {"16 short of a chunk", endingWith(C - 16, almost), FC_OK},
        {"32 short of a chunk, ending in padding", endingWith(C - 32, Bytes(32, 0x10)), FC_OK},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        WriteBytes(m_path, c.plain);
        ASSERT_EQ(m_cipher.EncryptFile(m_path, "pw", SIGNATURE), c.expected);
        if (c.expected == FC_OK) {
            ASSERT_EQ(m_cipher.DecryptFile(m_path, "pw", SIGNATURE), FC_OK);
        }
        // Holds for both outcomes: a refused file was never changed, an accepted one has been
        // sealed and opened again.
        EXPECT_TRUE(ReadBytes(m_path) == c.plain);
        ExpectOnlyTheFile();
    }
}

TEST_F(FileCipherTest, ProbesRefuseWithoutTouchingAnything) {
    const Bytes plain = RandomBytes(1000, 3);
    WriteBytes(m_path, plain);
    EXPECT_EQ(m_cipher.DecryptFile(m_path, "pw", SIGNATURE), FC_NOT_ENCRYPTED);

    ASSERT_EQ(m_cipher.EncryptFile(m_path, "pw", SIGNATURE), FC_OK);
    const Bytes sealed = ReadBytes(m_path);
    int other[SIGNATURE_LENGTH];
    std::copy(SIGNATURE, SIGNATURE + SIGNATURE_LENGTH, other);
    // Differs from the file's signature in the last value only. Sealing refuses a container
    // whatever its signature, while unsealing goes on only when all 19 values agree.
    other[18] = 9;
    EXPECT_EQ(m_cipher.EncryptFile(m_path, "pw", SIGNATURE), FC_ALREADY_ENCRYPTED);
    EXPECT_EQ(m_cipher.EncryptFile(m_path, "pw", other), FC_ALREADY_ENCRYPTED);
    EXPECT_EQ(m_cipher.DecryptFile(m_path, "pw", other), FC_SIGNATURE_MISMATCH);
    // A header cut short by the caller's body end is no header.
    EXPECT_EQ(m_cipher.DecryptFile(m_path, "pw", SIGNATURE, 24), FC_NOT_ENCRYPTED);
    EXPECT_TRUE(ReadBytes(m_path) == sealed);
    ExpectOnlyTheFile();

    EXPECT_EQ(m_cipher.EncryptFile(m_dir.File("missing"), "pw", SIGNATURE), FC_SOURCE_ERROR);
    EXPECT_EQ(m_cipher.DecryptFile(m_dir.File("missing"), "pw", SIGNATURE), FC_SOURCE_ERROR);
    ExpectOnlyTheFile();
}

TEST_F(FileCipherTest, ALetterInTheFirst25BytesIsNeverAContainer) {
    // Both ends of the signature, the two pad digits and the last of the fixed bytes. The rest of
    // the header is valid, so the letter alone decides.
    for (int position : {0, 18, 19, 20, 24}) {
        SCOPED_TRACE(position);
        Bytes bytes = ContainerHeader(SIGNATURE, 1, 6);
        bytes[position] = 'k';
        Bytes body = RandomBytes(32, 5);
        bytes.insert(bytes.end(), body.begin(), body.end());
        WriteBytes(m_path, bytes);
        EXPECT_EQ(m_cipher.DecryptFile(m_path, "pw", SIGNATURE), FC_NOT_ENCRYPTED);
        // ReadSignature looks at the first 19 bytes only, so a letter in the pad digits or the
        // fixed bytes does not stop it.
        EXPECT_EQ(m_cipher.ReadSignature(m_path).empty(), position < 19);
        ASSERT_EQ(m_cipher.EncryptFile(m_path, "pw", SIGNATURE), FC_OK);
        ASSERT_EQ(m_cipher.DecryptFile(m_path, "pw", SIGNATURE), FC_OK);
        EXPECT_TRUE(ReadBytes(m_path) == bytes);
    }
}

TEST_F(FileCipherTest, ReadSignatureRules) {
    // Each of the 19 bytes is written as a decimal number, so the text can be longer than 19
    // characters: 96, 0 and seventeen times 64 give "960" and then "64" repeated. A letter or a
    // value such as 200 among them, or fewer than 19 bytes, gives an empty string.
    const struct {
        const char* name;
        Bytes bytes;
        std::string expected;
    } cases[] = {
        {"container", ContainerHeader(SIGNATURE, 1, 6), "2026122204301500000"},
        {"short", Bytes(18, 1), ""},
        {"letter", [] { Bytes b(40, 2); b[10] = 'Z'; return b; }(), ""},
        {"above 100", [] { Bytes b(40, 2); b[3] = 200; return b; }(), ""},
        {"letter after 19 bytes", [] { Bytes b(40, 2); b[19] = 'a'; return b; }(), std::string(19, '2')},
        {"values 0 to 96 that are no letters", [] { Bytes b(19, 64); b[0] = 96; b[1] = 0; return b; }(), "960" + Repeat("64", 17)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        WriteBytes(m_path, c.bytes);
        EXPECT_EQ(m_cipher.ReadSignature(m_path), c.expected);
    }
    EXPECT_EQ(m_cipher.ReadSignature(m_dir.File("missing")), "");
}

TEST_F(FileCipherTest, MalformedContainersAreRefusedAndLeftAlone) {
    // Leaves its container in the test's file, but callers use only the returned bytes; each case
    // below writes the file again.
    const auto sealedOf = [&](int64_t length) {
        WriteBytes(m_path, RandomBytes(static_cast<size_t>(length), 9));
        EXPECT_EQ(m_cipher.EncryptFile(m_path, "pw", SIGNATURE), FC_OK);
        return ReadBytes(m_path);
    };
    const auto withPad = [](Bytes bytes, uint8_t tens, uint8_t units) {
        bytes[19] = tens;
        bytes[20] = units;
        return bytes;
    };
    const Bytes oneByte = sealedOf(1);  // P = 15
    const Bytes oneChunk = sealedOf(C);  // P = 16, a whole chunk
    // 40 bytes: the header and a body of 15, one short of a block.
    Bytes cut = oneByte;
    cut.pop_back();
    const struct {
        const char* name;
        Bytes bytes;
    } cases[] = {
        {"pad tens above 1", withPad(oneByte, 2, 0)},
        {"pad units above 9", withPad(oneByte, 0, 12)},
        {"pad above 16", withPad(oneByte, 1, 7)},
        {"pad zero", withPad(oneByte, 0, 0)},
        {"pad bytes differ from the count", withPad(oneByte, 1, 4)},
        {"body not whole blocks", cut},
        {"empty body without a full pad", withPad(ContainerHeader(SIGNATURE, 1, 6), 1, 5)},
        {"whole chunk claims a short pad", withPad(oneChunk, 0, 5)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        WriteBytes(m_path, c.bytes);
        EXPECT_EQ(m_cipher.DecryptFile(m_path, "pw", SIGNATURE), FC_MALFORMED);
        EXPECT_TRUE(ReadBytes(m_path) == c.bytes);
        ExpectOnlyTheFile();
    }
    WriteBytes(m_path, oneByte);
    // The body end given by the caller lies one byte past the end of the file, 42 for a file of
    // 41, and is refused as malformed.
    EXPECT_EQ(m_cipher.DecryptFile(m_path, "pw", SIGNATURE, static_cast<int64_t>(oneByte.size()) + 1), FC_MALFORMED);
}

// The memory form answers as the file form and gives the same bytes, whatever it is given:
// every length around chunk boundaries, the refused plain files and the malformed containers.
TEST_F(FileCipherTest, MemoryFormGivesTheFileFormsAnswersAndBytes) {
    const auto endingInPadding = [](int64_t length) {
        Bytes bytes = RandomBytes(static_cast<size_t>(length), 2);
        std::fill(bytes.end() - 16, bytes.end(), 0x10);
        return bytes;
    };
    // The order matters: the single-byte file made by the loop below is picked out later as
    // element 5, so a new entry goes at the end.
    std::vector<Bytes> plains = {endingInPadding(C), endingInPadding(C - 16), ContainerHeader(SIGNATURE, 1, 6),
                                 RandomBytes(767000, 6)};
    for (int64_t n : {0, 1, 15, 16, 17, 31, 32, 33}) plains.push_back(RandomBytes(static_cast<size_t>(n), 4));
    for (int64_t n : {C - 17, C - 16, C - 1, C, C + 1, 2 * C - 1, 2 * C, 2 * C + 1, 4 * C + 100})
        plains.push_back(RandomBytes(static_cast<size_t>(n), 5));

    std::vector<Bytes> containers;
    for (int kb : {CHUNK_SIZE_KB, 1}) {
        m_cipher.SetChunkSizeKB(kb);
        for (const Bytes& plain : plains) {
            SCOPED_TRACE(testing::Message() << kb << " KiB chunks, " << plain.size() << " bytes");
            WriteBytes(m_path, plain);
            const int fileCode = m_cipher.EncryptFile(m_path, "pw", SIGNATURE);
            Bytes sealed;
            // The codes are compared before the refused files are skipped, so the two forms must
            // also agree on the file ending in a full pad and on the one that already looks like a
            // container.
            ASSERT_EQ(m_cipher.SealBytes(plain.data(), plain.size(), "pw", SIGNATURE, sealed), fileCode);
            if (fileCode != FC_OK) continue;
            ASSERT_TRUE(sealed == ReadBytes(m_path));
            containers.push_back(sealed);
        }
    }
    // Containers sealed with 1 KiB chunks are opened below with the larger size. What comes out is
    // not compared with the original file; the two forms only have to agree on code and bytes.
    m_cipher.SetChunkSizeKB(CHUNK_SIZE_KB);
    Bytes oneByte;
    ASSERT_EQ(m_cipher.SealBytes(plains[5].data(), 1, "pw", SIGNATURE, oneByte), FC_OK);
    ASSERT_EQ(oneByte.size(), 41u);
    // Each pair spoils one byte of a good container: pad tens of 2, pad units of 12, a pad of 14
    // where 15 was written, the last encrypted byte, and one signature value.
    for (const auto& [at, value] : {std::pair<int, uint8_t>{19, 2}, {20, 12}, {20, 4}, {40, 0}, {3, 7}}) {
        Bytes broken = oneByte;
        broken[at] = value;
        containers.push_back(broken);
    }
    containers.push_back(Bytes(oneByte.begin(), oneByte.end() - 1));
    containers.push_back(Bytes(oneByte.begin(), oneByte.begin() + 24));
    containers.push_back(ContainerHeader(SIGNATURE, 1, 5));
    for (const Bytes& container : containers) {
        SCOPED_TRACE(testing::Message() << container.size() << " container bytes");
        WriteBytes(m_path, container);
        const int fileCode = m_cipher.DecryptFile(m_path, "pw", SIGNATURE);
        Bytes plain;
        ASSERT_EQ(m_cipher.UnsealBytes(container.data(), container.size(), "pw", SIGNATURE, plain), fileCode);
        if (fileCode == FC_OK) {
            EXPECT_TRUE(plain == ReadBytes(m_path));
        } else {
            // A failed call must hand back no bytes, not even part of what it decrypted.
            EXPECT_TRUE(plain.empty());
        }
    }
    ExpectOnlyTheFile();
}

TEST_F(FileCipherTest, TrailerIsStoredAfterTheBodyAndLeftOutWhenUnsealing) {
    const Bytes plain = RandomBytes(C + 5, 4);
    WriteBytes(m_path, plain);
    const std::string tag = m_cipher.PasswordTag("pw");
    ASSERT_EQ(m_cipher.EncryptFile(m_path, "pw", SIGNATURE, tag), FC_OK);
    const Bytes sealed = ReadBytes(m_path);
    // Header, body and trailer: C + 5 bytes take 11 of padding and make C + 16, and the tag adds
    // 32 characters.
    ASSERT_EQ(static_cast<int64_t>(sealed.size()), 25 + C + 16 + 32);
    EXPECT_EQ(std::string(sealed.end() - 32, sealed.end()), tag);

    // The cipher is not asked to find the trailer. The caller passes the offset where the body
    // ends; with the tag counted in, the last 32 bytes would be taken for body.
    ASSERT_EQ(m_cipher.DecryptFile(m_path, "pw", SIGNATURE, static_cast<int64_t>(sealed.size()) - 32), FC_OK);
    EXPECT_TRUE(ReadBytes(m_path) == plain);
    ExpectOnlyTheFile();
}

TEST_F(FileCipherTest, SignatureValuesOutsideDigitsAreRefused) {
    WriteBytes(m_path, RandomBytes(100, 1));
    int bad[SIGNATURE_LENGTH];
    std::copy(SIGNATURE, SIGNATURE + SIGNATURE_LENGTH, bad);
    // A signature value must be a single digit, 0 to 9; ten is the smallest value above the range.
    bad[4] = 10;
    EXPECT_EQ(m_cipher.EncryptFile(m_path, "pw", bad), FC_MALFORMED);
    EXPECT_TRUE(ReadBytes(m_path) == RandomBytes(100, 1));
    ExpectOnlyTheFile();
}

TEST_F(FileCipherTest, ReadOnlySourceIsRefusedBeforeAnyWork) {
    const Bytes plain = RandomBytes(500, 2);
    WriteBytes(m_path, plain);
    ASSERT_TRUE(platform::SetReadOnly(m_path));
    EXPECT_EQ(m_cipher.EncryptFile(m_path, "pw", SIGNATURE), FC_REPLACE_ERROR);
    EXPECT_TRUE(ReadBytes(m_path) == plain);
    // The refusal must not clear the flag on its way, as a replace that went ahead might need to.
    EXPECT_TRUE(platform::IsReadOnly(m_path));
    ExpectOnlyTheFile();

    ASSERT_TRUE(platform::ClearReadOnly(m_path));
    ASSERT_EQ(m_cipher.EncryptFile(m_path, "pw", SIGNATURE), FC_OK);
    const Bytes sealed = ReadBytes(m_path);
    ASSERT_TRUE(platform::SetReadOnly(m_path));
    // The header's own answers still come first.
    EXPECT_EQ(m_cipher.EncryptFile(m_path, "pw", SIGNATURE), FC_ALREADY_ENCRYPTED);
    EXPECT_EQ(m_cipher.DecryptFile(m_path, "pw", SIGNATURE), FC_REPLACE_ERROR);
    EXPECT_TRUE(ReadBytes(m_path) == sealed);
    ExpectOnlyTheFile();
}

TEST_F(FileCipherTest, ChunkSizeIsHonouredAndNonsenseSizesIgnored) {
    m_cipher.SetChunkSizeKB(1);
    // Zero and negative sizes leave the 1 KiB setting in force, which the comparison at the end of
    // the test confirms.
    m_cipher.SetChunkSizeKB(0);
    m_cipher.SetChunkSizeKB(-3);
    const Bytes plain = RandomBytes(3 * 1024 + 7, 8);
    WriteBytes(m_path, plain);
    ASSERT_EQ(m_cipher.EncryptFile(m_path, "pw", SIGNATURE), FC_OK);
    const Bytes sealed = ReadBytes(m_path);
    // 3079 bytes leave 7 over whole blocks, so 9 are added: 25 + 3079 + 9 = 3113.
    EXPECT_EQ(sealed.size(), 25 + plain.size() + 9);
    ASSERT_EQ(m_cipher.DecryptFile(m_path, "pw", SIGNATURE), FC_OK);
    EXPECT_TRUE(ReadBytes(m_path) == plain);

    // The same bytes in one 175 KiB chunk share only the first 1 KiB of ciphertext.
    CFileCipher whole;
    whole.SetChunkSizeKB(CHUNK_SIZE_KB);
    ASSERT_EQ(whole.EncryptFile(m_path, "pw", SIGNATURE), FC_OK);
    const Bytes oneChunk = ReadBytes(m_path);
    ASSERT_EQ(oneChunk.size(), sealed.size());
    // The first chunk starts alike in both files, so 1024 encrypted bytes agree. The next block is
    // where the 1 KiB file begins its second chunk and the other is still inside its first, so
    // there they must differ.
    EXPECT_TRUE(std::equal(sealed.begin(), sealed.begin() + 25 + 1024, oneChunk.begin()));
    EXPECT_FALSE(std::equal(sealed.begin() + 25 + 1024, sealed.begin() + 25 + 1040, oneChunk.begin() + 25 + 1024));
}

// Faults inside the operation never change the source and never leave the temporary file.
TEST_F(FileCipherTest, FaultsLeaveTheSourceAsItWas) {
    // 1 KiB chunks keep the file small and still cut it into several runs of chunks.
    m_cipher.SetChunkSizeKB(1);
    // 25575 bytes: three runs of eight 1 KiB chunks and a rest of 999. Sealing therefore writes
    // five times, once for the header, once for each run and once for the rest.
    const int64_t length = 3 * 8 * 1024 + 999;
    const Bytes plain = RandomBytes(static_cast<size_t>(length), 12);
    WriteBytes(m_path, plain);
    ASSERT_EQ(m_cipher.EncryptFile(m_path, "pw", SIGNATURE), FC_OK);
    const Bytes sealed = ReadBytes(m_path);

    // The nth call of the operation is the one that fails, counted from arming. For opens, 1 is
    // the source and 2 the temporary file. Unsealing has no header to write, so its fourth write
    // is already the last. A change to the run length or to the number of reads and writes shifts
    // these figures.
    const struct {
        const char* name;
        bool sealing;
        Op op;
        int nth;
        Kind kind;
        int expected;
    } cases[] = {
        {"source cannot be opened", true, Op::Open, 1, Kind::Fail, FC_SOURCE_ERROR},
        {"temporary cannot be created", true, Op::Open, 2, Kind::Fail, FC_DEST_ERROR},
        {"header write fails", true, Op::Write, 1, Kind::Fail, FC_WRITE_ERROR},
        {"chunk write fails", true, Op::Write, 3, Kind::Fail, FC_WRITE_ERROR},
        {"chunk write is short", true, Op::Write, 2, Kind::Short, FC_WRITE_ERROR},
        {"last write is short", true, Op::Write, 5, Kind::Short, FC_WRITE_ERROR},
        {"chunk read is short", true, Op::Read, 3, Kind::Short, FC_SOURCE_ERROR},
        {"chunk read fails", true, Op::Read, 2, Kind::Fail, FC_SOURCE_ERROR},
        {"flush fails", true, Op::Flush, 1, Kind::Fail, FC_WRITE_ERROR},
        {"rename fails", true, Op::Rename, 1, Kind::Fail, FC_REPLACE_ERROR},
        {"sealed source cannot be opened", false, Op::Open, 1, Kind::Fail, FC_SOURCE_ERROR},
        {"temporary cannot be created for unsealing", false, Op::Open, 2, Kind::Fail, FC_DEST_ERROR},
        {"plain write fails", false, Op::Write, 2, Kind::Fail, FC_WRITE_ERROR},
        {"plain write is short", false, Op::Write, 4, Kind::Short, FC_WRITE_ERROR},
        {"body read is short", false, Op::Read, 4, Kind::Short, FC_SOURCE_ERROR},
        {"unsealed flush fails", false, Op::Flush, 1, Kind::Fail, FC_WRITE_ERROR},
        {"unsealed rename fails", false, Op::Rename, 1, Kind::Fail, FC_REPLACE_ERROR},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const Bytes& before = c.sealing ? plain : sealed;
        WriteBytes(m_path, before);
        // Armed only after the file is written, so that the test's own file calls are not counted.
        platform::faults::Arm(c.op, c.nth, c.kind);
        const int result = c.sealing ? m_cipher.EncryptFile(m_path, "pw", SIGNATURE)
                                     : m_cipher.DecryptFile(m_path, "pw", SIGNATURE);
        const int calls = platform::faults::Calls(c.op);
        // Disarmed before the checks, which read the file again and must not meet the fault
        // themselves.
        platform::faults::Disarm();
        EXPECT_EQ(result, c.expected);
        // A count below nth means the fault never fired and the case showed nothing about it.
        EXPECT_GE(calls, c.nth) << "the fault was never reached";
        EXPECT_TRUE(ReadBytes(m_path) == before);
        ExpectOnlyTheFile();
    }
}

}  // namespace
