// Native only: the system's gzip accepts our files and we read its files.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "gz/gz_file.h"
#include "gz/gzip_blocks.h"
#include "tests/support/test_files.h"

namespace {

// Zero means the command succeeded. Callers put paths in single quotes, so a path must not contain
// one itself.
int Shell(const std::string& command) { return std::system((command + " 2>/dev/null").c_str()); }

TEST(GzipTools, OurFileIsStandardGzip) {
    ScratchDir dir;
    const std::string path = dir.File("head.gz");
    const Bytes content = TextBytes(768000, 8);
    {
        CGzFile gz;
        ASSERT_TRUE(gz.Open(path, GZ_WRITE));
        ASSERT_TRUE(gz.WriteBuffer(content.data(), content.size()));
        // Must come before the shell commands, since gzip needs the finished trailer.
        ASSERT_TRUE(gz.Close());
    }
    // The -t option checks the stream against its CRC and length; zcat then shows that the content
    // is the right one.
    EXPECT_EQ(Shell("gzip -t '" + path + "'"), 0);
    ASSERT_EQ(Shell("zcat '" + path + "' > '" + dir.File("plain") + "'"), 0);
    EXPECT_TRUE(ReadBytes(dir.File("plain")) == content);
}

TEST(GzipTools, BlockFormIsStandardGzip) {
    ScratchDir dir;
    const std::string path = dir.File("blocks.gz");
    const Bytes content = TextBytes(768000, 10);
    for (unsigned blocks : {2u, 11u}) {
        Bytes member;
        ASSERT_TRUE(GzipBlocks(content.data(), content.size(), blocks, member));
        WriteBytes(path, member);
        EXPECT_EQ(Shell("gzip -t '" + path + "'"), 0) << blocks;
        ASSERT_EQ(Shell("zcat '" + path + "' > '" + dir.File("plain") + "'"), 0);
        EXPECT_TRUE(ReadBytes(dir.File("plain")) == content) << blocks;
    }
}

TEST(GzipTools, FileMadeByGzipReadsBack) {
    ScratchDir dir;
    const Bytes content = RandomBytes(300000, 9);
    WriteBytes(dir.File("plain"), content);
    // Replaces plain with plain.gz. By default gzip stores the file name in the header, so the
    // reader must get past a longer header than the fixed ten bytes.
    ASSERT_EQ(Shell("gzip -9 '" + dir.File("plain") + "'"), 0);
    CGzFile gz;
    gz.SetReadLimit(768000);
    ASSERT_TRUE(gz.Open(dir.File("plain.gz"), GZ_READ));
    std::unique_ptr<uint8_t[]> buffer;
    size_t length = 0;
    // Asserted, because the comparison below reads from the buffer.
    ASSERT_TRUE(gz.ReadAll(buffer, length));
    EXPECT_TRUE(Bytes(buffer.get(), buffer.get() + length) == content);
}

}  // namespace
