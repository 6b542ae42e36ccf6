// Our writer: the layout of what it seals, both forms through our reader, and files left for
// the Python reader (the strong_python_reader test opens them).
#include <gtest/gtest.h>

#include <set>
#include <string>

#include "platform/fs.h"
#include "tests/strong/strong_fixtures.h"

namespace {

class StrongWriter : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_GCRYPT(); }
};

// Covers lengths just below, at and just above a chunk boundary, where a missing or an extra empty
// last chunk would show.
TEST_F(StrongWriter, WholeFormAtChunkBoundaries) {
    CStrongBatch& batch = SealingBatch();
    std::set<std::string> fileSalts;
    std::string kdfSalt;
    for (uint64_t length : {uint64_t{1}, C - 1, C, C + 1, 2 * C, 2 * C + 17}) {
        SCOPED_TRACE(length);
        const Bytes plain = RandomBytes(length, static_cast<uint32_t>(length));
        const Outcome sealed = SealWhole(batch, plain);
        ASSERT_EQ(sealed.code, SC_OK);
        const Bytes& s = sealed.plain;
        // A 128-byte header, the data, and a 16-byte tag per chunk, with the chunk count rounded
        // up: C bytes make one chunk, C + 1 make two and so 32 bytes of tags.
        ASSERT_EQ(s.size(), 128 + length + 16 * ((length + C - 1) / C));
        // The fixed start of the header. Byte 12 is 0x12, or 18, for 2^18 KiB = 256 MiB of memory;
        // 3 passes and 4 lanes follow.
        EXPECT_EQ(Hex(s.data(), 16), "23303031312d3223010101011203040" "1");
        // No letter and nothing above 0x40 where the older reader looks.
        for (int i = 0; i < 19; ++i) EXPECT_LE(s[i], 0x40) << i;
        // The KDF salt stays the same throughout the batch, which is what lets its files share one
        // derivation.
        if (kdfSalt.empty()) kdfSalt = Hex(&s[24], 16);
        EXPECT_EQ(Hex(&s[24], 16), kdfSalt);
        // The file salt must be new for each file; insert reports false on a repeat.
        EXPECT_TRUE(fileSalts.insert(Hex(&s[40], 32)).second);
        const Outcome opened = OpenWhole(batch, s);
        EXPECT_EQ(opened.code, SC_OK);
        EXPECT_TRUE(opened.plain == plain);
    }
    // Six files sealed and opened again for one derivation: opening finds the key already made for
    // that salt.
    EXPECT_EQ(batch.Derivations(), 1);
}

TEST_F(StrongWriter, HeadFormKeepsTheTailAndTheLength) {
    CStrongBatch& batch = SealingBatch();
    // Text, because the head has to shrink enough under gzip to leave room for the header and
    // tags.
    const Bytes file = TextBytes(STRONG_HEAD_SIZE + 5000, 9);
    const Outcome sealed = SealHeadForm(batch, file);
    ASSERT_EQ(sealed.code, SC_OK);
    // The sealed head takes exactly the space of the plain one, so the tail keeps its offset.
    ASSERT_EQ(sealed.plain.size(), file.size());
    EXPECT_EQ(sealed.plain[9], STRONG_HEAD);
    EXPECT_TRUE(Bytes(sealed.plain.begin() + STRONG_HEAD_SIZE, sealed.plain.end()) ==
                Bytes(file.begin() + STRONG_HEAD_SIZE, file.end()));
    const Outcome opened = OpenHeadForm(batch, sealed.plain);
    EXPECT_EQ(opened.code, SC_OK);
    EXPECT_TRUE(opened.plain == file);
}

TEST_F(StrongWriter, RefusedBeforeAnyKey) {
    // A batch of its own, since the shared one may already have counted a derivation.
    CStrongBatch batch(PASSWORD_BYTES);
    // A head that does not pack small enough goes to the whole form, and costs nothing here.
    EXPECT_EQ(SealHeadForm(batch, RandomBytes(STRONG_HEAD_SIZE + 1, 3)).code, SC_HEAD_DOES_NOT_FIT);
    // The largest packed head leaves room for the 128-byte header and five 16-byte tags; one byte
    // more is refused.
    EXPECT_FALSE(FitsStrongHead(STRONG_HEAD_SIZE - 128 - 16 * 5 + 1));
    EXPECT_TRUE(FitsStrongHead(STRONG_HEAD_SIZE - 128 - 16 * 5));
    EXPECT_EQ(SealWhole(batch, Bytes()).code, SC_EMPTY_FILE);
    EXPECT_EQ(batch.Derivations(), 0);
}

TEST_F(StrongWriter, LeavesFilesForThePythonReader) {
    const std::string folder = OSTRILAN_STRONG_OUT;
    // Removes what an earlier run left, so the Python reader meets only files from this run.
    for (const std::string& name : NamesIn(folder)) platform::RemoveFile(platform::JoinPath(folder, name));
    CStrongBatch& batch = SealingBatch();
    const struct {
        const char* name;
        Bytes plain;
        bool head;
    } files[] = {
        {"one_byte", Bytes(1, 0x41), false},
        {"one_chunk", RandomBytes(C, 11), false},
        {"two_chunks_and_a_bit", RandomBytes(2 * C + 3, 12), false},
        {"head_form", TextBytes(STRONG_HEAD_SIZE + 12345, 13), true},
    };
    for (const auto& f : files) {
        SCOPED_TRACE(f.name);
        const Outcome sealed = f.head ? SealHeadForm(batch, f.plain) : SealWhole(batch, f.plain);
        ASSERT_EQ(sealed.code, SC_OK);
        // Each sealed file has its plain twin under the same name, for the reader to compare
        // against.
        WriteBytes(platform::JoinPath(folder, std::string(f.name) + ".strong"), sealed.plain);
        WriteBytes(platform::JoinPath(folder, std::string(f.name) + ".plain"), f.plain);
    }
}

}  // namespace
