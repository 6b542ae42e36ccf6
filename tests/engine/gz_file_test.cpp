/*
 * Round trips through CGzFile on real files in a scratch directory, with checks that bad input,
 * wrong modes and misuse are refused. Most tests make a file with WriteGz, sometimes cut or alter
 * its bytes, and then pass the path to ReadGz, which opens it with a fresh object and returns the
 * outcome as a ReadResult. Refusal, length and buffer can so be checked together. Tests of Open,
 * of modes and of destruction drive a CGzFile directly, because there the state kept between calls
 * matters.
 */
#include "gz/gz_file.h"

#include <gtest/gtest.h>

#include <string>

#include "platform/fs.h"
#include "tests/support/test_files.h"

namespace {

const size_t HEAD = 768000;

// Returns nothing because the ASSERT macros need a void function. A failure here ends the helper
// and marks the test failed, but the calling test runs on.
void WriteGz(const std::string& path, const Bytes& content) {
    CGzFile gz;
    ASSERT_TRUE(gz.Open(path, GZ_WRITE));
    ASSERT_TRUE(gz.WriteBuffer(content.data(), content.size()));
    ASSERT_TRUE(gz.Close());
}

// The length is kept apart from the content, since after a refusal the content stays empty while
// length shows what ReadAll itself reported.
struct ReadResult {
    bool ok;
    Bytes content;
    size_t length;
    bool bufferHandedOver;
};

ReadResult ReadGz(const std::string& path, size_t limit = SIZE_MAX) {
    CGzFile gz;
    gz.SetReadLimit(limit);
    EXPECT_TRUE(gz.Open(path, GZ_READ));
    std::unique_ptr<uint8_t[]> buffer;
    // Starts at a value other than zero, so that a length of 0 after a refusal proves ReadAll set
    // it.
    size_t length = 12345;
    const bool ok = gz.ReadAll(buffer, length);
    ReadResult result{ok, {}, length, buffer != nullptr};
    if (buffer) result.content.assign(buffer.get(), buffer.get() + length);
    return result;
}

TEST(GzFileTest, ReadAllGivesBackWhatWasWrittenInOneBuffer) {
    ScratchDir dir;
    // Highly compressible and incompressible content: pieces of the compressed size, one result.
    for (const Bytes& content : {TextBytes(HEAD, 1), Bytes(HEAD, 0), RandomBytes(HEAD, 2), Bytes(1, 'x')}) {
        const std::string path = dir.File("head.gz");
        WriteGz(path, content);
        // The limit is inclusive: the contents of 768000 bytes are read with a limit of exactly
        // 768000. The path is reused each round, so opening for writing must also replace the file
        // before it.
        const ReadResult read = ReadGz(path, HEAD);
        EXPECT_TRUE(read.ok);
        EXPECT_EQ(read.length, content.size());
        EXPECT_TRUE(read.content == content);
    }
}

TEST(GzFileTest, ReadLimitAndEmptyContentAreRefusedWithNothingHandedOver) {
    ScratchDir dir;
    const std::string path = dir.File("head.gz");
    // One byte over: 768001 bytes against a limit of 768000, then against a limit of 1.
    WriteGz(path, TextBytes(HEAD + 1, 3));
    for (size_t limit : {HEAD, size_t(1)}) {
        const ReadResult tooLong = ReadGz(path, limit);
        EXPECT_FALSE(tooLong.ok);
        EXPECT_EQ(tooLong.length, 0u);
        EXPECT_FALSE(tooLong.bufferHandedOver);
    }
    // The same file passes with a limit of 768001, so the refusals above came from the limit and
    // not from the file.
    EXPECT_TRUE(ReadGz(path, HEAD + 1).ok);

    // A complete gzip member without content, as against the file of zero bytes further down,
    // which has not even a header. Both can be opened; it is ReadAll that refuses them.
    WriteGz(path, Bytes());
    const ReadResult nothing = ReadGz(path);
    EXPECT_FALSE(nothing.ok);
    EXPECT_EQ(nothing.length, 0u);

    WriteBytes(dir.File("empty"), Bytes());
    const ReadResult emptyFile = ReadGz(dir.File("empty"));
    EXPECT_FALSE(emptyFile.ok);
    EXPECT_EQ(emptyFile.length, 0u);
}

TEST(GzFileTest, TruncatedOrDamagedStreamsAreRefused) {
    ScratchDir dir;
    const std::string path = dir.File("head.gz");
    // Random bytes hardly compress, so the compressed data is long and a cut of 100 bytes reaches
    // past the 8-byte trailer into it.
    const Bytes content = RandomBytes(100000, 4);
    WriteGz(path, content);
    const Bytes whole = ReadBytes(path);

    WriteBytes(path, Bytes(whole.begin(), whole.end() - 100));
    EXPECT_FALSE(ReadGz(path).ok) << "truncated inside the data";
    // The trailer is four bytes of CRC and then four of length, so this cut leaves the CRC and
    // takes the length.
    WriteBytes(path, Bytes(whole.begin(), whole.end() - 4));
    EXPECT_FALSE(ReadGz(path).ok) << "trailer cut";
    Bytes damaged = whole;
    damaged[damaged.size() - 6] ^= 0x40;  // inside the CRC
    WriteBytes(path, damaged);
    EXPECT_FALSE(ReadGz(path).ok) << "wrong check value";
}

TEST(GzFileTest, ReadAllTextEndsWithAZero) {
    ScratchDir dir;
    const std::string path = dir.File("news.gz");
    WriteGz(path, Bytes{'i', 'd', '=', '7'});
    CGzFile gz;
    ASSERT_TRUE(gz.Open(path, GZ_READ));
    std::unique_ptr<char[]> text;
    // The file holds four bytes and no zero, so the terminator the comparison relies on must come
    // from ReadAllText.
    ASSERT_TRUE(gz.ReadAllText(text));
    EXPECT_STREQ(text.get(), "id=7");
}

TEST(GzFileTest, OpenRefusesMissingAndReadOnlyFilesAndASecondOpen) {
    ScratchDir dir;
    // One object goes through each refusal in turn. A failed Open must leave it closed and usable,
    // or the successful Open further down would fail.
    CGzFile gz;
    EXPECT_FALSE(gz.Open(dir.File("missing"), GZ_READ));
    EXPECT_FALSE(gz.Open(dir.Path(), GZ_READ));
    EXPECT_FALSE(gz.IsOpen());
    // An unknown mode has to be refused before the file is created, which the FileExists check
    // confirms.
    EXPECT_FALSE(gz.Open(dir.File("x"), 3));
    EXPECT_FALSE(gz.IsOpen());
    EXPECT_FALSE(platform::FileExists(dir.File("x")));

    const std::string readOnly = dir.File("ro.gz");
    WriteGz(readOnly, Bytes(10, 'r'));
    ASSERT_TRUE(platform::SetReadOnly(readOnly));
    // A read-only file is refused for reading as well as for writing.
    EXPECT_FALSE(gz.Open(readOnly, GZ_READ));
    EXPECT_FALSE(gz.Open(readOnly, GZ_WRITE));
    EXPECT_FALSE(gz.IsOpen());
    EXPECT_FALSE(gz.IsReading() || gz.IsWriting());
    EXPECT_TRUE(ReadBytes(readOnly).size() > 0);

    const std::string first = dir.File("first.gz");
    ASSERT_TRUE(gz.Open(first, GZ_WRITE));
    ASSERT_TRUE(gz.WriteString("one "));
    // A refused second Open must not disturb the stream already open: writing goes on afterwards,
    // and the file reads back as "one two".
    EXPECT_FALSE(gz.Open(dir.File("second.gz"), GZ_WRITE));
    EXPECT_FALSE(gz.Open(first, GZ_READ));
    EXPECT_TRUE(gz.IsWriting());
    ASSERT_TRUE(gz.WriteString("two"));
    EXPECT_TRUE(gz.Close());
    EXPECT_FALSE(gz.Close());
    EXPECT_FALSE(platform::FileExists(dir.File("second.gz")));
    const ReadResult read = ReadGz(first);
    EXPECT_EQ(std::string(read.content.begin(), read.content.end()), "one two");
}

TEST(GzFileTest, OperationsRefuseTheWrongModeOrAClosedFile) {
    ScratchDir dir;
    const std::string path = dir.File("a.gz");
    WriteGz(path, Bytes(100, 'a'));
    const Bytes before = ReadBytes(path);

    CGzFile gz;
    uint8_t buffer[8];
    EXPECT_FALSE(gz.WriteBuffer("x", 1));
    EXPECT_EQ(gz.ReadBuffer(buffer, 8), 0);
    // A file that was never opened counts as at its end, so a loop that reads until IsEof stops.
    EXPECT_TRUE(gz.IsEof());
    EXPECT_FALSE(gz.Flush(0));

    ASSERT_TRUE(gz.Open(path, GZ_READ));
    EXPECT_FALSE(gz.WriteBuffer("x", 1));
    EXPECT_FALSE(gz.WriteString("x"));
    EXPECT_FALSE(gz.Flush(0));
    EXPECT_EQ(gz.ReadBuffer(buffer, 8), 8);
    EXPECT_EQ(std::string(buffer, buffer + 8), "aaaaaaaa");
    ASSERT_TRUE(gz.Close());
    // The mode stays, but a closed file reads nothing.
    EXPECT_TRUE(gz.IsReading());
    EXPECT_EQ(gz.ReadBuffer(buffer, 8), 0);
    EXPECT_TRUE(ReadBytes(path) == before);
}

TEST(GzFileTest, DestructionOfAnOpenFileWritesTheTrailer) {
    ScratchDir dir;
    const std::string path = dir.File("left-open.gz");
    const Bytes content = TextBytes(50000, 6);
    {
        CGzFile gz;
        ASSERT_TRUE(gz.Open(path, GZ_WRITE));
        ASSERT_TRUE(gz.WriteBuffer(content.data(), content.size()));
    }
    // The inner scope has ended, so the destructor has run before the file is read. ReadAll
    // refuses a stream without its trailer, so success shows that destruction finished it.
    const ReadResult read = ReadGz(path);
    EXPECT_TRUE(read.ok);
    EXPECT_TRUE(read.content == content);
}

}  // namespace
