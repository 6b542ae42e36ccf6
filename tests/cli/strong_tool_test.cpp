// The real tool's strong container: a round trip of files and a folder, and tampered files
// each refused with its line and left byte for byte as they were.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <utility>

#include "crypto/strong_header.h"
#include "jobs/crypt_jobs.h"
#include "jobs/job_texts.h"
#include "jobs/strong_texts.h"
#include "tests/cli/tool_fixture.h"

namespace {

// The line end is part of the input, as a typed line would have it. The wrong password in the last
// test differs from this one by its final letter.
const char PASSWORD_LINE[] = "强 password\n";

bool HasMagic(const Bytes& bytes) { return HasStrongMagic(bytes.data(), bytes.size()); }

TEST_F(ToolTest, StrongRoundTrip) {
    const std::string single = files.File("single.txt"), folder = files.MakeFolder("folder");
    const std::string inner = platform::JoinPath(folder, "inner.bin"), empty = platform::JoinPath(folder, "empty");
    // The size is chosen to give three chunks: two full ones and a last one of 7 bytes.
    const Bytes singleBytes = TextBytes(2 * STRONG_CHUNK_SIZE + 7, 1), innerBytes = RandomBytes(5000, 2);
    WriteBytes(single, singleBytes);
    WriteBytes(inner, innerBytes);
    WriteText(empty, "");

    const ProcessResult encrypt = Run({"encrypt", "--strong", "--password-stdin", single, folder}, PASSWORD_LINE);
    // The refused empty file alone turns the exit status to 1. The other files are still sealed
    // and the closing line is still printed.
    EXPECT_EQ(encrypt.exitCode, 1) << encrypt.err;
    // The walk lists the empty file first: names in byte order.
    EXPECT_EQ(Lines(encrypt.out),
              (std::vector<std::string>{single + SUFFIX_STRONG_ENCRYPTED, inner + SUFFIX_STRONG_ENCRYPTED, "加密完成"}));
    EXPECT_EQ(Lines(encrypt.err), std::vector<std::string>{empty + SUFFIX_EMPTY_FILE});
    // Kept to show later that a second encryption leaves these very bytes in place.
    const Bytes sealed = ReadBytes(single);
    EXPECT_TRUE(HasMagic(sealed));
    // The data keeps its length, and the growth is one header plus a tag for each of the three
    // chunks.
    EXPECT_EQ(sealed.size(), STRONG_HEADER_SIZE + singleBytes.size() + 3 * STRONG_TAG_SIZE);
    EXPECT_TRUE(HasMagic(ReadBytes(inner)));

    // Either container's encryption takes a strong file for an encrypted one.
    for (bool strong : {false, true}) {
        SCOPED_TRACE(strong);
        std::vector<std::string> args = {"encrypt", "--password-stdin", single};
        // The option goes in directly after the command, ahead of the path.
        if (strong) args.insert(args.begin() + 1, "--strong");
        const ProcessResult again = Run(args, PASSWORD_LINE);
        EXPECT_EQ(Lines(again.err), std::vector<std::string>{single + SUFFIX_ALREADY_ENCRYPTED});
        EXPECT_TRUE(ReadBytes(single) == sealed);
    }

    // Decryption needs no option.
    const ProcessResult decrypt = Run({"decrypt", "--password-stdin", single, folder}, PASSWORD_LINE);
    EXPECT_EQ(decrypt.exitCode, 0) << decrypt.err;
    // The empty file was an error for encryption, but here it is reported on standard output as
    // not encrypted and the exit status stays 0.
    EXPECT_EQ(Lines(decrypt.out), (std::vector<std::string>{single + SUFFIX_DECRYPTED, empty + SUFFIX_NOT_ENCRYPTED,
                                                            inner + SUFFIX_DECRYPTED, "解密完成"}));
    EXPECT_EQ(decrypt.err, "");
    EXPECT_TRUE(ReadBytes(single) == singleBytes);
    EXPECT_TRUE(ReadBytes(inner) == innerBytes);
    // Files keep their names through both directions, and no working file is left beside them.
    EXPECT_EQ(files.Names(), (std::vector<std::string>{"folder", "single.txt"}));
}

// Large files: a head that packs small enough is sealed in place, length and tail kept; one
// that does not (random bytes) is sealed whole. Both come back byte for byte.
TEST_F(ToolTest, StrongLargeFilesRoundTrip) {
    const std::string text = files.File("text.log"), noise = files.File("noise.bin");
    const size_t large = static_cast<size_t>(LARGE_FILE_SIZE);
    // The noise file has exactly LARGE_FILE_SIZE bytes and is still reported as large, so the
    // limit itself counts as large.
    const Bytes textBytes = TextBytes(large + 4321, 7), noiseBytes = RandomBytes(large, 8);
    WriteBytes(text, textBytes);
    WriteBytes(noise, noiseBytes);

    const ProcessResult encrypt = Run({"encrypt", "--strong", "--password-stdin", text, noise}, PASSWORD_LINE);
    EXPECT_EQ(encrypt.exitCode, 0) << encrypt.err;
    EXPECT_EQ(Lines(encrypt.out), (std::vector<std::string>{text + SUFFIX_STRONG_HEAD_ENCRYPTED,
                                                            noise + SUFFIX_STRONG_WHOLE_OF_LARGE, "加密完成"}));
    const Bytes sealedText = ReadBytes(text), sealedNoise = ReadBytes(noise);
    // Equal length is asserted, not just expected, because the comparison of the tails below reads
    // textBytes as far as sealedText reaches.
    ASSERT_EQ(sealedText.size(), textBytes.size());
    // Byte 9 of the header tells the form: a sealed head or a whole file. Decryption gets no
    // option, so the file itself must say how it was sealed.
    EXPECT_EQ(sealedText[9], STRONG_HEAD);
    EXPECT_TRUE(std::equal(sealedText.begin() + STRONG_HEAD_SIZE, sealedText.end(),
                           textBytes.begin() + STRONG_HEAD_SIZE));
    EXPECT_EQ(sealedNoise[9], STRONG_WHOLE_FILE);

    const ProcessResult decrypt = Run({"decrypt", "--password-stdin", text, noise}, PASSWORD_LINE);
    EXPECT_EQ(decrypt.exitCode, 0) << decrypt.err;
    EXPECT_EQ(Lines(decrypt.out),
              (std::vector<std::string>{text + SUFFIX_DECRYPTED, noise + SUFFIX_DECRYPTED, "解密完成"}));
    EXPECT_TRUE(ReadBytes(text) == textBytes);
    EXPECT_TRUE(ReadBytes(noise) == noiseBytes);
    EXPECT_EQ(files.Names(), (std::vector<std::string>{"noise.bin", "text.log"}));
}

// One sealed file, changed in one way each, all decrypted in one batch of the tool: each gets
// its line and stays as it was. The header's salt and MAC under the right password read as a
// wrong password; so does the right file under another password.
TEST_F(ToolTest, StrongTamperedFilesKeepTheirBytes) {
    const std::string original = files.File("original");
    // Three chunks are needed below: two full ones that can change places, and a last one that can
    // be cut off whole.
    WriteBytes(original, TextBytes(2 * STRONG_CHUNK_SIZE + 100, 3));
    const ProcessResult seal = Run({"encrypt", "--strong", "--password-stdin", original}, PASSWORD_LINE);
    ASSERT_EQ(seal.exitCode, 0) << seal.err;
    const Bytes sealed = ReadBytes(original);
    ASSERT_TRUE(HasMagic(sealed));

    // The space a full chunk takes in the file, its tag included; the rows that swap or cut chunks
    // work on these borders.
    const size_t chunk = STRONG_CHUNK_SIZE + STRONG_TAG_SIZE;
    // XOR with a nonzero mask changes the byte whatever it held, which matters for salts and MAC,
    // whose values are not known here. Both arguments are captured by value because the returned
    // function outlives this call.
    const auto flip = [](size_t at, uint8_t bits) { return [=](Bytes& b) { b[at] ^= bits; }; };
    // A changed salt leads to another key, just as another password would, so those rows cannot be
    // told from a wrong password. In "last-chunk-cut" the two chunks left are themselves
    // unchanged, so the loss of the end has to be noticed by other means than their content.
    const struct {
        const char* name;
        std::function<void(Bytes&)> change;
        const char* suffix;
    } cases[] = {
        {"version", [](Bytes& b) { b[8] = 2; }, SUFFIX_STRONG_UNSUPPORTED},
        {"form", [](Bytes& b) { b[9] = 3; }, SUFFIX_STRONG_UNSUPPORTED},
        {"memory", [](Bytes& b) { b[12] = 30; }, SUFFIX_STRONG_UNSUPPORTED},
        {"reserved", flip(16, 1), SUFFIX_STRONG_UNSUPPORTED},
        {"length", flip(72, 1), SUFFIX_STRONG_DAMAGED},
        {"body", flip(STRONG_HEADER_SIZE + 5, 0x10), SUFFIX_STRONG_DAMAGED},
        {"tag", [](Bytes& b) { b.back() ^= 1; }, SUFFIX_STRONG_DAMAGED},
        {"swapped",
         [=](Bytes& b) {
             // Both chunks move together with their tags, so the refusal shows that a chunk is
             // valid just in its own place.
             std::swap_ranges(b.begin() + STRONG_HEADER_SIZE, b.begin() + STRONG_HEADER_SIZE + chunk,
                              b.begin() + STRONG_HEADER_SIZE + chunk);
         },
         SUFFIX_STRONG_DAMAGED},
        {"cut", [](Bytes& b) { b.pop_back(); }, SUFFIX_STRONG_DAMAGED},
        {"appended", [](Bytes& b) { b.push_back(0); }, SUFFIX_STRONG_DAMAGED},
        {"last-chunk-cut", [=](Bytes& b) { b.resize(STRONG_HEADER_SIZE + 2 * chunk); }, SUFFIX_STRONG_DAMAGED},
        {"kdf-salt", flip(24, 1), SUFFIX_STRONG_WRONG_PASSWORD},
        {"file-salt", flip(40, 1), SUFFIX_STRONG_WRONG_PASSWORD},
        {"mac", flip(100, 1), SUFFIX_STRONG_WRONG_PASSWORD},
    };
    std::vector<std::string> paths, expected;
    std::vector<Bytes> written;
    for (const auto& c : cases) {
        // A fresh copy for each row keeps the changes from adding up.
        Bytes changed = sealed;
        c.change(changed);
        paths.push_back(files.File(c.name));
        WriteBytes(paths.back(), changed);
        written.push_back(changed);
        expected.push_back(paths.back() + c.suffix);
    }
    // The folder is given instead of the single paths, so the unchanged original is part of the
    // batch as well.
    const ProcessResult decrypt = Run({"decrypt", "--password-stdin", files.Path()}, PASSWORD_LINE);
    EXPECT_EQ(decrypt.exitCode, 1);
    std::vector<std::string> refused = Lines(decrypt.err);
    // The tool reports in the order of its walk and the table has its own, so both lists are
    // sorted before they are compared.
    std::sort(refused.begin(), refused.end());
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(refused, expected);
    // The untouched file opens in the same batch.
    EXPECT_EQ(Lines(decrypt.out), (std::vector<std::string>{original + SUFFIX_DECRYPTED, "解密完成"}));
    // The comparison is with the changed bytes that were written, not with `sealed`: a refused
    // file must be neither decrypted nor repaired.
    for (size_t i = 0; i < paths.size(); ++i) EXPECT_TRUE(ReadBytes(paths[i]) == written[i]) << paths[i];

    // The batch above has already decrypted the original, so the wrong password is tried on a new
    // file made from the saved bytes.
    const std::string sealedAgain = files.File("sealed-again");
    WriteBytes(sealedAgain, sealed);
    const ProcessResult wrong = Run({"decrypt", "--password-stdin", sealedAgain}, "强 passwore\n");
    EXPECT_EQ(wrong.exitCode, 1);
    EXPECT_EQ(Lines(wrong.err), std::vector<std::string>{sealedAgain + SUFFIX_STRONG_WRONG_PASSWORD});
    EXPECT_TRUE(ReadBytes(sealedAgain) == sealed);
}

}  // namespace
