// Stored files built here from the format's own byte offsets, not from the program's
// constants: the program must read them and, given the same bytes and signature, write them.
#include <gtest/gtest.h>
#include <zlib.h>

#include <cstdio>
#include <cstring>

#include "crypto/block_cipher.h"
#include "crypto/password_digest.h"
#include "tests/jobs/job_fixture.h"

extern const uint8_t GOLDEN_SEALED_HEAD[];
extern const size_t GOLDEN_SEALED_HEAD_SIZE;

namespace {

// The layout, as numbers. make_golden.py builds the same files with openssl and Python.
const size_t CHUNK = 179200;
const size_t HEADER = 25;
const size_t HEAD = 768000;
const size_t MARKER_AT = 767956;
const size_t LENGTH_AT = 767964;
const size_t TAG_AT = 767968;
const size_t LARGE = 30485760;
const char PASSWORD[] = "password";
const char TAG[] = "5f4dCC3B5aA765D61D8327deb882cf99";
const char SIGNATURE_TEXT[] = "2014090312345600000";

// Lines of 16 bytes that repeat every thousand lines: text, so never taken for a container.
Bytes GoldenPlain(size_t n) {
    std::string period;
    char line[17];
    for (unsigned u = 0; u < 1000; ++u) {
        std::snprintf(line, sizeof line, "%03u golden line\n", u);
        period += line;
    }
    Bytes bytes(n);
    for (size_t at = 0; at < n; at += period.size())
        std::memcpy(&bytes[at], period.data(), std::min(period.size(), n - at));
    return bytes;
}

CBlockCipher KeyedCipher(int direction) {
    CBlockCipher cipher;
    EXPECT_EQ(cipher.Init(CIPHER_ECB, direction, reinterpret_cast<const uint8_t*>(TAG), CIPHER_KEY_256), CIPHER_OK);
    return cipher;
}

// One chunk in CBC from the zero vector; a short chunk gets PKCS #7 padding.
void SealChunk(const CBlockCipher& cipher, const uint8_t* data, size_t n, Bytes& out) {
    Bytes chunk(data, data + n);
    if (n < CHUNK) chunk.resize(n + 16 - n % 16, static_cast<uint8_t>(16 - n % 16));
    uint8_t chain[16] = {};
    for (size_t at = 0; at < chunk.size(); at += 16) {
        for (int i = 0; i < 16; ++i) chain[i] ^= chunk[at + i];
        cipher.EncryptBlock(chain, chain);
        out.insert(out.end(), chain, chain + 16);
    }
}

Bytes Container(const Bytes& plain) {
    const int pad = 16 - static_cast<int>(plain.size() % 16);
    Bytes out;
    for (const char* digit = SIGNATURE_TEXT; *digit; ++digit) out.push_back(static_cast<uint8_t>(*digit - '0'));
    for (int value : {pad / 10, pad % 10, 2, 8, 6, 5}) out.push_back(static_cast<uint8_t>(value));
    const CBlockCipher cipher = KeyedCipher(CIPHER_ENCRYPT);
    for (size_t at = 0; at < plain.size(); at += CHUNK) SealChunk(cipher, &plain[at], std::min(CHUNK, plain.size() - at), out);
    return out;
}

// The body of a one-chunk container, decrypted and its padding removed.
Bytes OpenOneChunk(const Bytes& sealed) {
    EXPECT_LT(sealed.size(), HEADER + CHUNK);
    const CBlockCipher cipher = KeyedCipher(CIPHER_DECRYPT);
    Bytes plain;
    uint8_t chain[16] = {};
    for (size_t at = HEADER; at + 16 <= sealed.size(); at += 16) {
        uint8_t block[16];
        cipher.DecryptBlock(&sealed[at], block);
        for (int i = 0; i < 16; ++i) plain.push_back(block[i] ^ chain[i]);
        std::memcpy(chain, &sealed[at], 16);
    }
    if (!plain.empty()) plain.resize(plain.size() - plain.back());
    return plain;
}

Bytes Gunzip(const Bytes& gz) {
    z_stream stream = {};
    EXPECT_EQ(inflateInit2(&stream, 16 + MAX_WBITS), Z_OK);
    Bytes out(2 * HEAD);
    stream.next_in = const_cast<uint8_t*>(gz.data());
    stream.avail_in = static_cast<uInt>(gz.size());
    stream.next_out = out.data();
    stream.avail_out = static_cast<uInt>(out.size());
    EXPECT_EQ(inflate(&stream, Z_FINISH), Z_STREAM_END);
    out.resize(stream.total_out);
    inflateEnd(&stream);
    return out;
}

std::string Md5Hex(const Bytes& bytes) {
    uint8_t digest[16];
    CPasswordDigest::Md5(bytes.data(), bytes.size(), digest);
    return Hex(digest, sizeof digest);
}

uint32_t Le32(const Bytes& bytes, size_t at) {
    return bytes[at] | bytes[at + 1] << 8 | bytes[at + 2] << 16 | static_cast<uint32_t>(bytes[at + 3]) << 24;
}

// The head region around a sealed head: zero padding, marker, little-endian length, tag.
Bytes HeadRegion(const Bytes& sealed) {
    Bytes region(sealed);
    region.resize(MARKER_AT, 0);
    region.insert(region.end(), {'0', '0', '1', '1', '0', '0', '1', '1'});
    for (int shift = 0; shift < 32; shift += 8) region.push_back(static_cast<uint8_t>(sealed.size() >> shift));
    region.insert(region.end(), TAG, TAG + 32);
    return region;
}

class StoredFormatTest : public JobTest {
protected:
    StoredFormatTest() {
        jobs.m_strSignatureText = SIGNATURE_TEXT;
        EXPECT_EQ(CCryptJobs::PasswordTag(PASSWORD), TAG);
    }
};

TEST_F(StoredFormatTest, SealedSmallFilesMatchTheGoldenBytes) {
    // MD5 of container and tag, as make_golden.py printed them.
    const struct {
        size_t length;
        const char* md5;
    } cases[] = {
        {1, "abb4867df1333e0937187c30e83ba7b4"},       // one padded block
        {179184, "f2434462b405aa84b927ab5fd1268876"},  // the padded chunk fills a whole chunk
        {179200, "4634511346a7642d9dc93e6063ad9bd9"},  // one full chunk, no padding
        {400007, "39373b2383b61af9c6ab62e10177dcb8"},  // two full chunks and a padded one
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.length);
        const Bytes plain = GoldenPlain(c.length);
        Bytes golden = Container(plain);
        golden.insert(golden.end(), TAG, TAG + 32);
        ASSERT_EQ(Md5Hex(golden), c.md5);

        const std::string path = files.File("golden" + std::to_string(c.length));
        WriteBytes(path, golden);
        jobs.DecryptOneFile(path, PASSWORD);
        EXPECT_EQ(view.LastSuccess(), path + " -- 解密成功!");
        EXPECT_TRUE(ReadBytes(path) == plain) << "the golden file did not decrypt to its plain bytes";

        jobs.EncryptOneFile(path, PASSWORD);
        EXPECT_EQ(view.LastSuccess(), path + " -- 加密成功");
        EXPECT_TRUE(ReadBytes(path) == golden) << "sealing did not give the golden bytes";
    }
    EXPECT_TRUE(view.Failure().empty());
}

TEST_F(StoredFormatTest, HeadFormFileMatchesTheGoldenLayout) {
    const Bytes golden_sealed(GOLDEN_SEALED_HEAD, GOLDEN_SEALED_HEAD + GOLDEN_SEALED_HEAD_SIZE);
    const Bytes plain = GoldenPlain(LARGE);
    const Bytes head(plain.begin(), plain.begin() + HEAD);
    ASSERT_EQ(Gunzip(OpenOneChunk(golden_sealed)), head) << "the stored sealed head is not the golden head";
    Bytes golden = HeadRegion(golden_sealed);
    ASSERT_EQ(Md5Hex(golden), "f108a6f31036cbaee0d6fee1f43035ce");
    golden.insert(golden.end(), plain.begin() + HEAD, plain.end());

    const std::string path = files.File("golden.mkv");
    WriteBytes(path, golden);
    jobs.DecryptOneFile(path, PASSWORD);
    EXPECT_EQ(view.LastSuccess(), path + " -- 解密成功!");
    EXPECT_TRUE(ReadBytes(path) == plain) << "the golden head-form file did not decrypt to its plain bytes";

    // The gzip bytes are the compressor's own; everything around them is fixed.
    jobs.EncryptOneFile(path, PASSWORD);
    EXPECT_EQ(view.LastSuccess(), path + " -- 加密成功");
    const Bytes sealed = ReadBytes(path);
    ASSERT_EQ(sealed.size(), LARGE);
    const uint32_t length = Le32(sealed, LENGTH_AT);
    ASSERT_GT(length, HEADER);
    ASSERT_LE(length, MARKER_AT);
    const Bytes sealedHead(sealed.begin(), sealed.begin() + length);
    const Bytes gz = OpenOneChunk(sealedHead);
    EXPECT_EQ(Gunzip(gz), head);
    EXPECT_TRUE(HeadRegion(Container(gz)) == Bytes(sealed.begin(), sealed.begin() + HEAD))
        << "the head region is not the container of its gzip bytes in the golden layout";
    EXPECT_TRUE(std::equal(sealed.begin() + HEAD, sealed.end(), plain.begin() + HEAD));
    EXPECT_TRUE(view.Failure().empty());
}

}  // namespace
