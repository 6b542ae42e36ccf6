// Our reader against the files of the Python writer: opened byte for byte, and every change
// refused with its code, those seen in the header and lengths without a key derivation.
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "tests/strong/strong_fixtures.h"

namespace {

// Offset of the header MAC; its 32 bytes run from 96 to 127, and the first chunk follows at 128.
const size_t MAC = 96;

// A fatal failure in SetUp keeps the test body from running, so no test goes on with a null
// Gcrypt().
class StrongReader : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_GCRYPT(); }
};

// Each file gets a batch of its own, so the count of one derivation belongs to that file alone.
TEST_F(StrongReader, OpensTheGoldenFilesByteForByte) {
    for (const char* name : {"whole", "head", "written_kdf"}) {
        SCOPED_TRACE(name);
        CStrongBatch batch(PASSWORD_BYTES);
        const Outcome opened = OpenEither(batch, Golden(std::string(name) + ".strong"));
        EXPECT_EQ(opened.code, SC_OK);
        EXPECT_TRUE(opened.plain == Golden(std::string(name) + ".plain"));
        EXPECT_EQ(batch.Derivations(), 1);
    }
}

using Change = std::function<void(Bytes&)>;

// The offset and bit are captured by value, because the change runs long after this call has
// returned.
Change FlipBit(size_t at, uint8_t bit = 0x01) {
    return [at, bit](Bytes& b) { b[at] ^= bit; };
}
Change SetByte(size_t at, uint8_t value) {
    return [at, value](Bytes& b) { b[at] = value; };
}
// A negative count cuts bytes off the end, a positive one appends zeros: Resize(-1) on 128 bytes
// leaves 127.
Change Resize(int64_t by) {
    return [by](Bytes& b) { b.resize(b.size() + by, 0x00); };
}

// The code and the derivation count together show which check refused the file. No derivation
// means the header or the lengths gave it away; one with SC_WRONG_PASSWORD means the header MAC
// did not match; one with SC_DAMAGED means the MAC held and a chunk's tag did not.
TEST_F(StrongReader, RefusesEveryChange) {
    // whole.strong holds three chunks: two of C bytes, then 1000.
    const size_t chunk0 = 128, chunk1 = chunk0 + C + 16, chunk2 = chunk1 + C + 16;
    const size_t headChunk = 128;
    // KDF settings changed to another permitted value, such as passes 2, can't be refused on
    // sight. They derive a different key, the MAC fails, and the result looks the same as a wrong
    // password. Values outside the limits, such as memory 2^40, must be refused before anything is
    // derived from them.
    const struct {
        const char* what;
        const char* file;
        // Offsets are into the sealed file. L starts at byte 72, lowest byte first: the golden
        // length 2 * C + 1000 is even, so flipping its lowest bit makes it one more, while 0x80 in
        // byte 79 makes it enormous.
        Change change;
        int code;
        int derivations;
    } cases[] = {
        {"magic", "whole", FlipBit(3), SC_NOT_STRONG, 0},
        {"version 2", "whole", SetByte(8, 2), SC_UNSUPPORTED, 0},
        {"form 3", "whole", SetByte(9, 3), SC_UNSUPPORTED, 0},
        {"form 0", "whole", SetByte(9, 0), SC_UNSUPPORTED, 0},
        {"whole form called head form", "whole", SetByte(9, STRONG_HEAD), SC_DAMAGED, 0},
        {"head form called whole form", "head", SetByte(9, STRONG_WHOLE_FILE), SC_DAMAGED, 0},
        {"KDF code", "whole", SetByte(10, 2), SC_UNSUPPORTED, 0},
        {"AEAD code", "whole", SetByte(11, 2), SC_UNSUPPORTED, 0},
        {"memory 2^9", "whole", SetByte(12, 9), SC_UNSUPPORTED, 0},
        {"huge memory", "whole", SetByte(12, 40), SC_UNSUPPORTED, 0},
        {"memory 2^11", "whole", SetByte(12, 11), SC_WRONG_PASSWORD, 1},
        {"passes 0", "whole", SetByte(13, 0), SC_UNSUPPORTED, 0},
        {"passes 11", "whole", SetByte(13, 11), SC_UNSUPPORTED, 0},
        {"passes 2", "whole", SetByte(13, 2), SC_WRONG_PASSWORD, 1},
        {"lanes 0", "whole", SetByte(14, 0), SC_UNSUPPORTED, 0},
        {"lanes 9", "whole", SetByte(14, 9), SC_UNSUPPORTED, 0},
        {"lanes 2", "whole", SetByte(14, 2), SC_WRONG_PASSWORD, 1},
        {"chunk code", "whole", SetByte(15, 2), SC_UNSUPPORTED, 0},
        {"reserved byte 16", "whole", SetByte(16, 1), SC_UNSUPPORTED, 0},
        {"reserved byte 23", "whole", SetByte(23, 1), SC_UNSUPPORTED, 0},
        {"reserved byte 88", "whole", SetByte(88, 1), SC_UNSUPPORTED, 0},
        {"reserved byte 95", "head", SetByte(95, 1), SC_UNSUPPORTED, 0},
        {"KDF salt", "whole", FlipBit(24), SC_WRONG_PASSWORD, 1},
        {"KDF salt, head form", "head", FlipBit(39, 0x80), SC_WRONG_PASSWORD, 1},
        {"file salt", "whole", FlipBit(40), SC_WRONG_PASSWORD, 1},
        {"file salt's last byte", "head", FlipBit(71), SC_WRONG_PASSWORD, 1},
        {"L one more", "whole", FlipBit(72), SC_DAMAGED, 0},
        {"L zero", "whole", [](Bytes& b) { std::fill(b.begin() + 72, b.begin() + 80, 0); }, SC_DAMAGED, 0},
        {"L beyond the file", "whole", SetByte(79, 0x80), SC_DAMAGED, 0},
        {"N in the whole form", "whole", SetByte(80, 1), SC_DAMAGED, 0},
        {"N of the head form", "head", FlipBit(80), SC_DAMAGED, 0},
        {"header MAC", "whole", FlipBit(MAC), SC_WRONG_PASSWORD, 1},
        {"header MAC, head form", "head", FlipBit(MAC + 31), SC_WRONG_PASSWORD, 1},
        {"body bit, first chunk", "whole", FlipBit(chunk0 + 5), SC_DAMAGED, 1},
        {"body bit, last chunk", "whole", FlipBit(chunk2), SC_DAMAGED, 1},
        {"body bit, head form", "head", FlipBit(headChunk + 100), SC_DAMAGED, 1},
        {"tag bit", "whole", FlipBit(chunk1 - 1, 0x80), SC_DAMAGED, 1},
        {"two chunks swapped",
         "whole",
         [=](Bytes& b) { std::swap_ranges(b.begin() + chunk0, b.begin() + chunk1, b.begin() + chunk1); },
         SC_DAMAGED,
         1},
        {"last chunk cut", "whole", [=](Bytes& b) { b.resize(chunk2); }, SC_DAMAGED, 0},
        {"one byte cut", "whole", Resize(-1), SC_DAMAGED, 0},
        {"one byte appended", "whole", Resize(1), SC_DAMAGED, 0},
        {"head form lengthened", "head", Resize(1), SC_DAMAGED, 0},
        {"head form shortened", "head", Resize(-1), SC_DAMAGED, 0},
        {"head form cut into its head", "head", [](Bytes& b) { b.resize(700000); }, SC_DAMAGED, 0},
        {"a byte in the head's zeros", "head", SetByte(STRONG_HEAD_SIZE - 1, 1), SC_DAMAGED, 0},
        {"shorter than a header", "whole", [](Bytes& b) { b.resize(100); }, SC_DAMAGED, 0},
    };
    // Read once and copied for every case, so one change never carries over into the next.
    const Bytes whole = Golden("whole.strong"), head = Golden("head.strong");
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Bytes file = std::string(c.file) == "whole" ? whole : head;
        c.change(file);
        // A new batch per case: a key kept from an earlier case would make the derivation count
        // meaningless.
        CStrongBatch batch(PASSWORD_BYTES);
        // The reader is picked by the table's file name, not with OpenEither, because some cases
        // alter the form byte and would then be sent to the other reader.
        const Outcome opened = std::string(c.file) == "whole" ? OpenWhole(batch, file) : OpenHeadForm(batch, file);
        EXPECT_EQ(opened.code, c.code);
        EXPECT_EQ(batch.Derivations(), c.derivations);
    }
}

// The first chunk is intact and reaches the target; the damaged second one must add nothing. A
// failed opening can therefore leave a partial target, and the code has to be checked before the
// output is used.
TEST_F(StrongReader, NoPlainByteOfAChunkBeforeItsTag) {
    Bytes file = Golden("whole.strong");
    // Past the 128-byte header and the first chunk with its 16-byte tag, this is byte 7 of the
    // second chunk.
    file[128 + C + 16 + 7] ^= 0x04;  // the second chunk
    CStrongBatch batch(PASSWORD_BYTES);
    const Outcome opened = OpenWhole(batch, file);
    EXPECT_EQ(opened.code, SC_DAMAGED);
    const Bytes plain = Golden("whole.plain");
    EXPECT_TRUE(opened.plain == Bytes(plain.begin(), plain.begin() + C));
}

TEST_F(StrongReader, WrongPassword) {
    for (const char* name : {"whole", "head"}) {
        SCOPED_TRACE(name);
        // The literal is split because a, b and d are hex digits and would otherwise be read as
        // part of the \xeb escape. Only the last letter differs from the right password.
        CStrongBatch batch("\xc3\xdc\xc2\xeb"
                           "abd");
        const Outcome opened = OpenEither(batch, Golden(std::string(name) + ".strong"));
        EXPECT_EQ(opened.code, SC_WRONG_PASSWORD);
        // The header MAC is checked before any chunk is opened, so nothing reaches the target.
        EXPECT_TRUE(opened.plain.empty());
    }
}

// An intact file of the other form gets SC_OTHER_FORM, whereas the relabelled headers in
// RefusesEveryChange get SC_DAMAGED. Both are settled without a key, so trying the wrong reader
// first costs no derivation.
TEST_F(StrongReader, EachFormHasItsOwnReader) {
    CStrongBatch batch(PASSWORD_BYTES);
    Bytes member;
    const Bytes whole = Golden("whole.strong");
    EXPECT_EQ(CStrongContainer(batch).OpenHead(whole.data(), whole.size(), whole.size(), member), SC_OTHER_FORM);
    const Bytes head = Golden("head.strong");
    EXPECT_EQ(OpenWhole(batch, head).code, SC_OTHER_FORM);
    EXPECT_EQ(batch.Derivations(), 0);
}

}  // namespace
