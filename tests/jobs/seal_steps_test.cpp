/*
 * Drives the sealing steps of the jobs object on small files in the fixture's folder and checks
 * the bytes, times, attributes and result codes they leave. Seals are made by SealFile or
 * SealMember and opened again by UnsealFile, UnsealMember or DecryptOneFile. The sizes checked
 * here follow one layout: a 25-byte header that starts with 19 signature digits, the body padded
 * to 16-byte blocks, and a 32-byte password tag unless the seal is a temporary one. The signature
 * is state of the jobs object, so seals made through the same object share it. Tests that arm a
 * fault disarm it before they check anything.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <utility>
#include <vector>

#include "platform/faults.h"
#include "platform/system.h"
#include "tests/jobs/job_fixture.h"

namespace {

using SealStepsTest = JobTest;

// The texts are compared whole, so their trailing blanks count. Only code 0 is tried with both
// values of the flag, as success is worded by direction; codes without a text, such as 4, 15 or
// -1, give an empty string.
TEST(SealResultTextTest, EachCodeHasItsTextWithTrailingBlanks) {
    const struct {
        int code;
        bool afterDecryption;
        const char* text;
    } cases[] = {
        {0, false, "加密成功!        "},
        {0, true, "解密成功!        "},
        {1, true, "Source Error      "},
        {2, true, "Dest Error        "},
        {3, true, "Insufficient Memory - Set Smaller ChunkSize!    "},
        {4, true, ""},
        {5, true, "File already encrypted!      "},
        {6, true, "File Not Encrypted!         "},
        {7, true, "Read/Write Error     "},
        {8, true, "Allocation Error      "},
        {9, true, "User Signature Mismatch!         "},
        {10, true, ""},
        // Codes of the engine's own checks, worded as the nearest code above.
        {11, true, "Read/Write Error     "},
        {12, true, "Read/Write Error     "},
        {13, true, "Dest Error        "},
        {14, true, "Source Error      "},
        {15, true, ""},
        {-1, true, ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(CCryptJobs::SealResultText(c.code, c.afterDecryption), c.text) << "code " << c.code;
}

// The caller's string is changed too: 8 digits grow to 19 by appended zeros, while a text that is
// already longer keeps its length. The digits are compared as raw memory, so m_signatureDigits
// must stay an array of 19 ints.
TEST_F(SealStepsTest, SignatureDigitsPadTheTextInPlaceAndReadNonDigitsAsZero) {
    std::string text = "20140903";
    jobs.SetSignatureDigits(text);
    EXPECT_EQ(text, "2014090300000000000");
    const int expected[SIGNATURE_LENGTH] = {2, 0, 1, 4, 0, 9, 0, 3, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0};
    EXPECT_EQ(0, std::memcmp(jobs.m_signatureDigits, expected, sizeof expected));

    // A text read from a file whose bytes were 10 to 64: longer than 19, only its start counts.
    std::string read = "1020304x5060708090100";
    // The x at index 7 is read as 0, and the last two of the 21 characters are not used.
    jobs.SetSignatureDigits(read);
    const int fromRead[SIGNATURE_LENGTH] = {1, 0, 2, 0, 3, 0, 4, 0, 5, 0, 6, 0, 7, 0, 8, 0, 9, 0, 1};
    EXPECT_EQ(0, std::memcmp(jobs.m_signatureDigits, fromRead, sizeof fromRead));
    EXPECT_EQ(read, "1020304x5060708090100");
}

// One byte of text and 15 of padding fill one block, so the file has 25 + 16 + 32 = 73 bytes.
TEST_F(SealStepsTest, OneByteFileSealsTo73BytesEndingInTheTagWithItsTimesKept) {
    const std::string path = files.File("one");
    WriteText(path, "x");
    // The file is made older first; with a time of just now, a seal that failed to put the old
    // time back could pass unseen.
    const platform::FileTimes times = AgeFileTimes(path, 3600);
    ASSERT_TRUE(times.valid);

    ASSERT_EQ(jobs.SealFile(path, TEST_PASSWORD, false), FC_OK);

    const Bytes sealed = ReadBytes(path);
    ASSERT_EQ(sealed.size(), 73u);
    const std::string tag = CCryptJobs::PasswordTag(TEST_PASSWORD);
    EXPECT_EQ(std::string(sealed.end() - 32, sealed.end()), tag);
    // The pad length is stored as two decimal digits right after the signature, one value to a
    // byte: 15 is 1 and then 5.
    EXPECT_EQ(sealed[19], 1);   // pad length 15
    EXPECT_EQ(sealed[20], 5);
    EXPECT_EQ(platform::ReadFileTimes(path).lastWrite, times.lastWrite);
    ExpectNoTemporaryFiles(path);
}

TEST_F(SealStepsTest, SealsOfOneRunShareTheSignatureOfTheFirst) {
    const std::string first = files.File("first"), second = files.File("second");
    WriteText(first, "first file");
    WriteText(second, "second file");
    ASSERT_EQ(jobs.SealFile(first, TEST_PASSWORD, false), FC_OK);
    // Copied before the second seal, so that a signature made anew by that seal would show as a
    // difference.
    const std::string signature = jobs.m_strSignatureText;
    ASSERT_EQ(signature.size(), 19u);
    // The first 14 characters hold the time stamp, of which only the date part is compared below;
    // the last five are zeros.
    EXPECT_EQ(signature.substr(14), "00000");
    EXPECT_EQ(signature.substr(0, 8), platform::LocalTimeStamp().substr(0, 8));
    ASSERT_EQ(jobs.SealFile(second, TEST_PASSWORD, false), FC_OK);
    EXPECT_EQ(jobs.m_strSignatureText, signature);

    const Bytes a = ReadBytes(first), b = ReadBytes(second);
    ASSERT_GE(a.size(), 19u);
    ASSERT_GE(b.size(), 19u);
    EXPECT_TRUE(std::equal(a.begin(), a.begin() + 19, b.begin()));
    // The header holds digit values and not characters: a '2' in the text is a byte of 2 in the
    // file.
    for (int i = 0; i < 19; ++i) EXPECT_EQ(a[i], signature[i] - '0') << i;
}

// The user's own "doc.enc" beside "doc" is a file like any other: sealing and unsealing
// "doc" never touches it.
TEST_F(SealStepsTest, AUsersEncFileIsKeptAndReadOnlyIsCleared) {
    const std::string path = files.File("doc");
    WriteText(path, "some document");
    WriteText(path + ".enc", "the user's own file");
    ASSERT_TRUE(platform::SetReadOnly(path));

    ASSERT_EQ(jobs.SealFile(path, TEST_PASSWORD, false), FC_OK);
    EXPECT_FALSE(platform::IsReadOnly(path));
    // The 13 bytes of text take 3 of padding to fill one block, between the header and the tag.
    EXPECT_EQ(ReadBytes(path).size(), 25u + 16u + 32u);
    EXPECT_EQ(ReadText(path + ".enc"), "the user's own file");

    jobs.DecryptOneFile(path, TEST_PASSWORD);
    EXPECT_EQ(ReadText(path), "some document");
    EXPECT_EQ(ReadText(path + ".enc"), "the user's own file");
    // The exact list of names also shows that neither direction left a temporary file behind.
    EXPECT_EQ(files.Names(), (std::vector<std::string>{"doc", "doc.enc"}));
}

// Counterpart of the test above: read-only is cleared by a seal that succeeds, but a seal whose
// first rename fails must leave both the attribute and the content.
TEST_F(SealStepsTest, FailedSealLeavesAReadOnlyFileAsItWas) {
    const std::string path = files.File("doc");
    WriteText(path, "read-only document");
    ASSERT_TRUE(platform::SetReadOnly(path));
    platform::faults::Arm(platform::faults::Op::Rename, 1);
    const int code = jobs.SealFile(path, TEST_PASSWORD, false);
    platform::faults::Disarm();

    EXPECT_NE(code, FC_OK);
    EXPECT_TRUE(platform::IsReadOnly(path));
    EXPECT_EQ(ReadBytes(path), BytesOf("read-only document"));
    ExpectNoTemporaryFiles(path);
}

// With the last argument true the file ends at its last block: 10 bytes and 6 of padding make 16,
// after the 25 of the header.
TEST_F(SealStepsTest, TemporarySealGetsNoTag) {
    const std::string path = files.File("temp.gz");
    WriteText(path, "0123456789");
    ASSERT_EQ(jobs.SealFile(path, TEST_PASSWORD, true), FC_OK);
    EXPECT_EQ(ReadBytes(path).size(), 25u + 16u);
}

TEST_F(SealStepsTest, EmptyPasswordSealsWithTheDefaultPassword) {
    const std::string path = files.File("doc");
    WriteText(path, "some document");
    ASSERT_EQ(jobs.SealFile(path, "", false), FC_OK);
    const Bytes sealed = ReadBytes(path);
    EXPECT_EQ(std::string(sealed.end() - 32, sealed.end()), CCryptJobs::PasswordTag(TEST_DEFAULT_PASSWORD));
    // The length passed to UnsealFile is that of the container without its tag, hence the 32 taken
    // off. Opening with the default password named outright shows that the empty one stood for it
    // in the encryption as well as in the tag.
    EXPECT_EQ(jobs.UnsealFile(path, TEST_DEFAULT_PASSWORD, static_cast<int64_t>(sealed.size()) - 32), FC_OK);
    EXPECT_EQ(ReadBytes(path), BytesOf("some document"));
}

TEST_F(SealStepsTest, UnsealRefusesFilesThatDoNotStartLikeAContainer) {
    // A letter among the first 19 bytes: not taken for a container, nothing touched.
    const std::string plain = files.File("letter");
    // The letter is at index 17, still inside the 19 bytes that are probed.
    const Bytes text = BytesOf("12345678901234567a9 tail");
    WriteBytes(plain, text);
    EXPECT_EQ(jobs.UnsealFile(plain, TEST_PASSWORD), FC_NOT_ENCRYPTED);
    EXPECT_EQ(ReadBytes(plain), text);

    // A header byte of 10 passes the probe but gives a longer text: the digits cannot match.
    const std::string sealed = files.File("sealed");
    WriteText(sealed, "container content");
    ASSERT_EQ(jobs.SealFile(sealed, TEST_PASSWORD, true), FC_OK);
    Bytes container = ReadBytes(sealed);
    // Written out as text, the value 10 takes two characters, which moves each later digit one
    // place on.
    container[5] = 10;
    WriteBytes(sealed, container);
    EXPECT_EQ(jobs.UnsealFile(sealed, TEST_PASSWORD), FC_SIGNATURE_MISMATCH);
    EXPECT_EQ(ReadBytes(sealed), container);
    ExpectNoTemporaryFiles(sealed);
}

// A head's member sealed in memory is what a temporary file holding it was sealed to, under
// the run's signature and the default password alike; either unseals the other's.
TEST_F(SealStepsTest, MemberSealedInMemoryIsTheTemporaryFilesContainer) {
    // One path serves each round: the plain member is written over the container of the round
    // before.
    const std::string path = files.File("member");
    for (const std::string& password : {std::string(TEST_PASSWORD), std::string()}) {
        // The lengths leave 1, 8, 0 and 12 bytes in the last 16-byte block, so a member that fills
        // its blocks exactly is tried too.
        for (size_t length : {size_t{1}, size_t{5000}, size_t{179200}, size_t{767900}}) {
            SCOPED_TRACE(length);
            const Bytes member = RandomBytes(length, static_cast<uint32_t>(length));
            WriteBytes(path, member);
            ASSERT_EQ(jobs.SealFile(path, password, true), FC_OK);
            const Bytes onDisk = ReadBytes(path);
            Bytes sealed;
            ASSERT_EQ(jobs.SealMember(member, password, sealed), FC_OK);
            ASSERT_TRUE(sealed == onDisk);
            Bytes unsealed;
            ASSERT_EQ(jobs.UnsealMember(onDisk.data(), onDisk.size(), password, unsealed), FC_OK);
            EXPECT_TRUE(unsealed == member);
        }
    }
    EXPECT_TRUE(view.Messages().empty());
}

TEST_F(SealStepsTest, FileTimesRoundTrip) {
    const std::string path = files.File("timed");
    WriteText(path, "timed");
    const platform::FileTimes saved = jobs.SaveFileTimes(path);
    ASSERT_TRUE(saved.valid);
    // The two shifts differ, so that a restore which mixed up the two times would be noticed.
    const platform::FileTimes times = AgedTimes(saved, 86400, 2 * 86400);
    jobs.RestoreFileTimes(path, times);
    const platform::FileTimes read = jobs.SaveFileTimes(path);
    EXPECT_EQ(read.lastWrite, times.lastWrite);
    EXPECT_EQ(read.lastAccess, times.lastAccess);

    // A record without times changes nothing.
    jobs.RestoreFileTimes(path, platform::FileTimes());
    EXPECT_EQ(jobs.SaveFileTimes(path).lastWrite, times.lastWrite);
}

// The view hears how far a long seal and unseal got, at most once a percent, up to the whole body.
TEST_F(SealStepsTest, TheViewHearsTheBodysProgressUpToItsLength) {
    // This is 3584007 bytes, 7 past a whole number of 16-byte blocks, so the padding is 9 and the
    // sealed body is length + 9.
    const int64_t length = 20 * 179200 + 7;
    const std::string path = files.File("long.bin");
    WriteBytes(path, RandomBytes(length, 5));
    const struct {
        const char* step;
        std::function<int()> run;
        int64_t body;
    } steps[] = {
        {"seal", [&] { return jobs.SealFile(path, TEST_PASSWORD, false); }, length},
        {"unseal", [&] { return jobs.UnsealFile(path, TEST_PASSWORD, length + 9 + 25); }, length + 9},
    };
    for (const auto& s : steps) {
        SCOPED_TRACE(s.step);
        // The view keeps adding to one list, so what this step reported starts where the list
        // ended before it.
        const size_t before = view.Progress().size();
        ASSERT_EQ(s.run(), FC_OK);
        const std::vector<std::pair<int64_t, int64_t>> heard(view.Progress().begin() + before, view.Progress().end());
        ASSERT_GE(heard.size(), 2u);
        for (size_t i = 0; i < heard.size(); ++i) {
            EXPECT_EQ(heard[i].second, s.body);
            if (i > 0) {
                // Strictly greater: a position reported twice would fail.
                EXPECT_GT(heard[i].first, heard[i - 1].first);
            }
        }
        EXPECT_EQ(heard.back().first, s.body);
    }
}

}  // namespace
