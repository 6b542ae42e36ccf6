/*
 * Checks that a gzip member compressed in blocks can stand in for one compressed serially. Serial
 * and InBlocks produce the two forms from the same content, GunzipExact and CGzFile read them
 * back, and GzipFitting is tested for which form it picks under a size limit. The generators
 * supply contents that compress very differently, as the cost of cutting depends on that.
 * GzipBlockCount depends on the machine, so fixed block counts are tested beside it.
 */
#include "gz/gzip_blocks.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <memory>
#include <string>

#include "gz/gz_file.h"
#include "tests/support/test_files.h"

namespace {

const size_t HEAD = 768000;

// Uses EXPECT because a function that returns a value cannot use ASSERT. A failure is recorded and
// whatever is in member is still returned.
Bytes Serial(const Bytes& content) {
    Bytes member;
    EXPECT_TRUE(GzipSerial(content.data(), content.size(), member));
    return member;
}

Bytes InBlocks(const Bytes& content, unsigned blocks) {
    Bytes member;
    EXPECT_TRUE(GzipBlocks(content.data(), content.size(), blocks, member));
    return member;
}

// What the head job's reader before the in-memory path made of a gzip file.
Bytes ReadBackThroughFile(const ScratchDir& dir, const Bytes& member) {
    WriteBytes(dir.File("member.gz"), member);
    CGzFile gz;
    // Failure gives empty bytes, which cannot equal the non-empty contents this is compared with.
    if (!gz.Open(dir.File("member.gz"), GZ_READ)) return Bytes();
    std::unique_ptr<uint8_t[]> buffer;
    size_t length = 0;
    if (!gz.ReadAll(buffer, length)) return Bytes();
    return Bytes(buffer.get(), buffer.get() + length);
}

// Empty on refusal, so two refused members would compare equal. Compare the result with the
// original content as well, as the block count test does first.
Bytes Inflated(const Bytes& member, size_t length) {
    Bytes out(length);
    return GunzipExact(member.data(), member.size(), out.data(), length) ? out : Bytes();
}

// Bytes that look like a compressed file's: members of text one after the other.
Bytes CompressedLooking(size_t n) {
    Bytes out;
    for (uint32_t seed = 1; out.size() < n; ++seed) {
        const Bytes member = Serial(TextBytes(200000, seed));
        out.insert(out.end(), member.begin(), member.end());
    }
    // Cuts the last member off wherever n falls. The result serves as input to compress and need
    // not be valid gzip itself.
    out.resize(n);
    return out;
}

// What a player logs for a film's frames, line after line: a head zlib compresses fast.
Bytes FrameLines(size_t n, uint32_t seed) {
    // n must be at least 16: below that n / 16 is 0, and the index below would take a remainder by
    // zero.
    const Bytes random = RandomBytes(n / 16, seed);
    std::string text;
    for (unsigned frame = 0; text.size() < n; ++frame) {
        const unsigned dts = frame * 3754;
        // Two neighbouring bytes form a 16-bit number, so sizes run from 200 to 65735. Bytes 1 and
        // 2, for example, give 200 + 258 = 458.
        const unsigned size = 200 + (random[frame % random.size()] << 8 | random[(frame + 1) % random.size()]);
        // Room enough: with ten-digit numbers and the key mark a line takes 62 characters and the
        // ending zero.
        char line[96];
        std::snprintf(line, sizeof line, "frame %06u pts=%u dts=%u size=%u%s\n", frame, dts + 3754, dts, size,
                      frame % 12 == 0 ? " key" : "");
        text += line;
    }
    text.resize(n);
    return Bytes(text.begin(), text.end());
}

struct Head {
    const char* name;
    Bytes content;
};

std::vector<Head> Heads() {
    Bytes mixed = RandomBytes(HEAD, 3);
    const Bytes text = TextBytes(HEAD / 2, 4);
    // Text fills bytes 192000 to 575999, with 192000 random bytes on either side, so one head
    // changes from incompressible to compressible and back.
    std::copy(text.begin(), text.end(), mixed.begin() + HEAD / 4);
    // The last two are edge cases for cutting: 20000 bytes are less than one 32 KiB dictionary,
    // and three bytes are fewer than most of the block counts tried.
    return {{"text", TextBytes(HEAD, 1)},      {"random", RandomBytes(HEAD, 2)},
            {"compressed", CompressedLooking(HEAD)}, {"zeros", Bytes(HEAD, 0)},
            {"random with text inside", mixed},      {"shorter than a dictionary", TextBytes(20000, 5)},
            {"a few bytes", BytesOf("abc")}};
}

TEST(GzipBlocksTest, EveryBlockCountInflatesToTheSerialContent) {
    ScratchDir dir;
    for (const Head& head : Heads()) {
        SCOPED_TRACE(head.name);
        const Bytes serial = Serial(head.content);
        // The fixed counts keep the block form under test on a machine where GzipBlockCount gives
        // 1.
        for (unsigned blocks : {2u, 3u, 7u, 11u, 16u, GzipBlockCount(head.content.size())}) {
            SCOPED_TRACE(blocks);
            const Bytes member = InBlocks(head.content, blocks);
            EXPECT_TRUE(Inflated(member, head.content.size()) == head.content);
            EXPECT_TRUE(Inflated(member, head.content.size()) == Inflated(serial, head.content.size()));
            // The header is zlib's own, so a file tells nothing of how it was compressed.
            ASSERT_GE(member.size(), 10u);
            EXPECT_TRUE(Bytes(member.begin(), member.begin() + 10) == Bytes(serial.begin(), serial.begin() + 10));
        }
        EXPECT_TRUE(ReadBackThroughFile(dir, InBlocks(head.content, GzipBlockCount(HEAD))) == head.content);
    }
}

TEST(GzipBlocksTest, SerialFormIsWhatTheGzipFileWriterWrites) {
    ScratchDir dir;
    for (const Bytes& content : {TextBytes(HEAD, 6), RandomBytes(HEAD, 7)}) {
        CGzFile gz;
        ASSERT_TRUE(gz.Open(dir.File("written.gz"), GZ_WRITE));
        ASSERT_TRUE(gz.WriteBuffer(content.data(), content.size()));
        ASSERT_TRUE(gz.Close());
        // Equal byte for byte, not just in content, so the in-memory serial form can replace a
        // file written through CGzFile.
        EXPECT_TRUE(ReadBytes(dir.File("written.gz")) == Serial(content));
    }
}

TEST(GzipBlocksTest, BlocksFallBackToTheSerialFormWhereOnlyItFits) {
    const Bytes content = RandomBytes(HEAD, 8);
    if (GzipBlockCount(HEAD) < 2) GTEST_SKIP() << "one core: the block form is the serial form";
    const Bytes serial = Serial(content);
    const Bytes blocks = InBlocks(content, GzipBlockCount(HEAD));
    // Every block boundary costs a few bytes on data that does not compress.
    ASSERT_GT(blocks.size(), serial.size());

    struct Case {
        size_t limit;
        // A reference, so blocks and serial must outlive the table.
        const Bytes& expected;
    } cases[] = {{blocks.size(), blocks}, {blocks.size() - 1, serial}, {serial.size(), serial},
                 {serial.size() - 1, serial}};
    for (const Case& c : cases) {
        Bytes member;
        // The limit is inclusive: the block form is chosen at exactly its own size and dropped one
        // byte below. In the last case even the serial form is a byte too long, yet it is returned
        // with success, so a caller that needs the limit kept must compare the size itself.
        ASSERT_TRUE(GzipFitting(content.data(), content.size(), c.limit, member));
        EXPECT_TRUE(member == c.expected) << "limit " << c.limit;
    }
}

// Each block starts from the previous block's last 32 KiB, so cutting a head costs next to
// nothing in size. Without that a head of text grows by 2-4 %, and one whose serial form comes
// near the limit no longer fits in blocks and is compressed serially, on one core.
TEST(GzipBlocksTest, BlockFormStaysWithinHalfAPercentOfTheSerialForm) {
    // The most blocks a head is cut into (a machine of 11 cores or more), and this machine's.
    const unsigned counts[] = {11u, GzipBlockCount(HEAD)};
    const Head heads[] = {{"words", TextBytes(HEAD, 1)}, {"frame lines", FrameLines(HEAD, 2)}};
    for (const Head& head : heads) {
        SCOPED_TRACE(head.name);
        const size_t serial = Serial(head.content).size();
        // Half a percent, rounded down: a serial form of 200000 bytes allows 201000.
        const size_t limit = serial + serial / 200;
        for (unsigned blocks : counts) EXPECT_LE(InBlocks(head.content, blocks).size(), limit) << blocks << " blocks";
        Bytes member;
        // Given the same limit, GzipFitting has to return the block form, since it fits.
        ASSERT_TRUE(GzipFitting(head.content.data(), HEAD, limit, member));
        EXPECT_TRUE(member == InBlocks(head.content, GzipBlockCount(HEAD))) << "fell back to the serial form";
    }
}

TEST(GunzipExactTest, RefusesAnythingButWholeMembersOfExactlyTheLength) {
    const Bytes content = TextBytes(HEAD, 9);
    const Bytes member = InBlocks(content, 4);
    // The last 8 bytes hold the CRC and then the length, both low byte first. Flipping at trailer
    // damages the CRC, and at trailer + 4 the lowest byte of the length.
    const size_t trailer = member.size() - 8;
    // Works on a copy, so each case has a single flipped bit and member stays whole for the
    // others.
    auto flipped = [&](size_t at) {
        Bytes damaged = member;
        damaged[at] ^= 0x01;
        return damaged;
    };
    // Each half is a valid member of 384000 bytes. Together they give the full length; the first
    // alone is refused for being short, not for being damaged.
    const Bytes half = Serial(Bytes(content.begin(), content.begin() + HEAD / 2));
    const Bytes otherHalf = Serial(Bytes(content.begin() + HEAD / 2, content.end()));
    Bytes twoMembers = half;
    twoMembers.insert(twoMembers.end(), otherHalf.begin(), otherHalf.end());
    Bytes trailing = member;
    for (uint8_t b : BytesOf("not a member")) trailing.push_back(b);
    Bytes emptyAfter = member;
    const Bytes empty = Serial(Bytes());
    emptyAfter.insert(emptyAfter.end(), empty.begin(), empty.end());

    struct Case {
        const char* name;
        Bytes file;
        size_t length;
        bool accepted;
    } cases[] = {
        {"whole", member, HEAD, true},
        {"two members", twoMembers, HEAD, true},
        {"an empty member after it", emptyAfter, HEAD, true},
        {"other bytes after it", trailing, HEAD, true},
        {"content one byte shorter than asked", member, HEAD + 1, false},
        {"content one byte longer than asked", member, HEAD - 1, false},
        {"two members, the second missing", half, HEAD, false},
        {"without its trailer", Bytes(member.begin(), member.begin() + trailer), HEAD, false},
        {"cut in the middle", Bytes(member.begin(), member.begin() + member.size() / 2), HEAD, false},
        {"wrong CRC", flipped(trailer), HEAD, false},
        {"wrong length field", flipped(trailer + 4), HEAD, false},
        {"damaged header", flipped(0), HEAD, false},
        {"nothing", Bytes(), HEAD, false},
    };
    for (const Case& c : cases) {
        // The buffer is exactly as long as the length asked for, so the case of HEAD - 1 leaves no
        // room for the last byte of content.
        Bytes out(c.length);
        EXPECT_EQ(GunzipExact(c.file.data(), c.file.size(), out.data(), c.length), c.accepted) << c.name;
        // The output is compared just for accepted files; after a refusal nothing is expected of
        // what the buffer holds.
        if (c.accepted) {
            EXPECT_TRUE(out == content) << c.name;
        }
    }
}

}  // namespace
