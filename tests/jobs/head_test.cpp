// The head form on files just past one head in length: layout, strict reading, the journal.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <functional>

#include "gz/gz_file.h"
#include "gz/gzip_blocks.h"
#include "jobs/head_journal.h"
#include "jobs/le_bytes.h"
#include "platform/faults.h"
#include "platform/file.h"
#include "tests/jobs/job_fixture.h"
#include "tests/support/journal_target.h"
#ifdef _WIN32
#include "tests/support/held_file.h"
#endif

namespace {

const size_t FILE_SIZE = 1000000;

uint32_t Le32At(const Bytes& bytes, size_t offset) {
    return bytes[offset] | bytes[offset + 1] << 8 | bytes[offset + 2] << 16 | static_cast<uint32_t>(bytes[offset + 3]) << 24;
}

class HeadTest : public JobTest {
protected:
    HeadTest() : path(files.File("movie.mkv")), plain(TextBytes(FILE_SIZE, 11)) { WriteBytes(path, plain); }
    ~HeadTest() override { platform::faults::Disarm(); }

    // A head-encrypted file whose sealed gzip holds `content` instead of the file's own head.
    void WriteHeadHolding(const Bytes& content) {
        const std::string gzPath = files.File("made.gz");
        CGzFile gz;
        ASSERT_TRUE(gz.Open(gzPath, GZ_WRITE));
        ASSERT_TRUE(gz.WriteBuffer(content.data(), content.size()));
        ASSERT_TRUE(gz.Close());
        ASSERT_EQ(jobs.SealFile(gzPath, TEST_PASSWORD, true), FC_OK);
        const Bytes sealed = ReadBytes(gzPath);
        ASSERT_LE(sealed.size(), static_cast<size_t>(SEALED_HEAD_MAX));
        Bytes file = plain;
        std::fill(file.begin(), file.begin() + HEAD_SIZE, 0);
        std::copy(sealed.begin(), sealed.end(), file.begin());
        std::memcpy(&file[HEAD_MARKER_OFFSET], "00110011", 8);
        PutLe32(&file[HEAD_LENGTH_OFFSET], static_cast<uint32_t>(sealed.size()));
        const std::string tag = CCryptJobs::PasswordTag(TEST_PASSWORD);
        std::copy(tag.begin(), tag.end(), file.begin() + HEAD_TAG_OFFSET);
        platform::RemoveFile(gzPath);
        WriteBytes(path, file);
    }

    std::string JournalPath() const { return privateFolder.File(platform::NewOwnName(JOURNAL_KIND)); }

    const std::string path;
    const Bytes plain;
};

TEST_F(HeadTest, EncryptedHeadHasItsLayoutAndTheTailIsUntouched) {
    ASSERT_TRUE(jobs.HeadEncrypt(path, TEST_PASSWORD));
    ExpectNoTemporaryFiles(path);

    const Bytes encrypted = ReadBytes(path);
    ASSERT_EQ(encrypted.size(), FILE_SIZE);
    EXPECT_TRUE(std::equal(encrypted.begin() + HEAD_SIZE, encrypted.end(), plain.begin() + HEAD_SIZE));
    EXPECT_EQ(std::string(&encrypted[HEAD_MARKER_OFFSET], &encrypted[HEAD_MARKER_OFFSET] + 8), "00110011");
    EXPECT_EQ(std::string(&encrypted[HEAD_TAG_OFFSET], &encrypted[HEAD_SIZE]), CCryptJobs::PasswordTag(TEST_PASSWORD));
    const uint32_t sealedLength = Le32At(encrypted, HEAD_LENGTH_OFFSET);
    ASSERT_GT(sealedLength, static_cast<uint32_t>(CONTAINER_HEADER_SIZE));
    ASSERT_LE(sealedLength, static_cast<uint32_t>(SEALED_HEAD_MAX));
    EXPECT_TRUE(std::all_of(&encrypted[sealedLength], &encrypted[HEAD_MARKER_OFFSET], [](uint8_t b) { return b == 0; }));
    // The sealed head is a container: the file is recognised by its first bytes.
    EXPECT_TRUE(std::all_of(&encrypted[0], &encrypted[SIGNATURE_LENGTH], [](uint8_t b) { return b <= 9; }));
    EXPECT_TRUE(jobs.IsEncryptedFile(path));

    ASSERT_TRUE(jobs.HeadDecrypt(path, TEST_PASSWORD));
    EXPECT_EQ(ReadBytes(path), plain);
    ExpectNoTemporaryFiles(path);
}

TEST_F(HeadTest, SealedLengthOutsideTheHeadFailsWithoutChangingTheFile) {
    ASSERT_TRUE(jobs.HeadEncrypt(path, TEST_PASSWORD));
    Bytes encrypted = ReadBytes(path);
    for (uint32_t length : {0u, 767957u, 0xFFFFFFFFu}) {
        SCOPED_TRACE(length);
        PutLe32(&encrypted[HEAD_LENGTH_OFFSET], length);
        WriteBytes(path, encrypted);
        EXPECT_FALSE(jobs.HeadDecrypt(path, TEST_PASSWORD));
        EXPECT_EQ(ReadBytes(path), encrypted);
        ExpectNoTemporaryFiles(path);
    }
}

TEST_F(HeadTest, GzipContentOfAnotherSizeThanOneHeadFails) {
    for (size_t size : {static_cast<size_t>(HEAD_SIZE - 1), static_cast<size_t>(HEAD_SIZE + 1),
                        static_cast<size_t>(4 * HEAD_SIZE)}) {
        SCOPED_TRACE(size);
        WriteHeadHolding(Bytes(size, 'x'));
        const Bytes before = ReadBytes(path);
        EXPECT_FALSE(jobs.HeadDecrypt(path, TEST_PASSWORD));
        EXPECT_EQ(ReadBytes(path), before);
        ExpectNoTemporaryFiles(path);
    }
    // The same construction with exactly one head decrypts: the fixture itself is sound.
    WriteHeadHolding(Bytes(HEAD_SIZE, 'y'));
    ASSERT_TRUE(jobs.HeadDecrypt(path, TEST_PASSWORD));
    const Bytes restored = ReadBytes(path);
    EXPECT_TRUE(std::all_of(restored.begin(), restored.begin() + HEAD_SIZE, [](uint8_t b) { return b == 'y'; }));
}

// Heads sealed through the gzip file writer, as every stored file was once, decrypt; and a
// head compressed in blocks reads back through that writer's reader.
TEST_F(HeadTest, HeadsOfTheGzipFileWriterAndOfTheBlockFormReadEitherWay) {
    WriteHeadHolding(Bytes(plain.begin(), plain.begin() + HEAD_SIZE));
    ASSERT_TRUE(jobs.HeadDecrypt(path, TEST_PASSWORD));
    EXPECT_EQ(ReadBytes(path), plain);

    ASSERT_TRUE(jobs.HeadEncrypt(path, TEST_PASSWORD));
    const Bytes encrypted = ReadBytes(path);
    const std::string gzPath = files.File("unsealed.gz");
    WriteBytes(gzPath, Bytes(encrypted.begin(), encrypted.begin() + Le32At(encrypted, HEAD_LENGTH_OFFSET)));
    ASSERT_EQ(jobs.UnsealFile(gzPath, TEST_PASSWORD), FC_OK);
    CGzFile gz;
    ASSERT_TRUE(gz.Open(gzPath, GZ_READ));
    std::unique_ptr<uint8_t[]> content;
    size_t length = 0;
    ASSERT_TRUE(gz.ReadAll(content, length));
    EXPECT_TRUE(Bytes(content.get(), content.get() + length) == Bytes(plain.begin(), plain.begin() + HEAD_SIZE));
}

// Random bytes after a run of zeros just long enough that the serial gzip form seals into
// the head; the block form, a few bytes longer, would not.
TEST_F(HeadTest, HeadThatFitsOnlySeriallyIsStillEncrypted) {
    if (GzipBlockCount(HEAD_SIZE) < 2) GTEST_SKIP() << "one core: the block form is the serial form";
    const size_t fitMax = (SEALED_HEAD_MAX - CONTAINER_HEADER_SIZE) / 16 * 16 - 1;
    const Bytes noise = RandomBytes(HEAD_SIZE, 12);
    auto headWithZeros = [&](size_t zeros) {
        Bytes head = noise;
        std::fill(head.begin(), head.begin() + zeros, 0);
        return head;
    };
    auto serialLength = [&](size_t zeros) {
        Bytes member;
        const Bytes head = headWithZeros(zeros);
        return GzipSerial(head.data(), head.size(), member) ? member.size() : SIZE_MAX;
    };
    size_t low = 0, high = 8192;  // serialLength(high) fits, serialLength(low) does not
    ASSERT_GT(serialLength(low), fitMax);
    ASSERT_LE(serialLength(high), fitMax);
    while (high - low > 1) {
        const size_t middle = (low + high) / 2;
        (serialLength(middle) <= fitMax ? high : low) = middle;
    }
    const Bytes head = headWithZeros(high);
    Bytes blocks;
    ASSERT_TRUE(GzipBlocks(head.data(), head.size(), GzipBlockCount(HEAD_SIZE), blocks));
    ASSERT_GT(blocks.size(), fitMax);

    Bytes file = plain;
    std::copy(head.begin(), head.end(), file.begin());
    WriteBytes(path, file);
    ASSERT_TRUE(jobs.HeadEncrypt(path, TEST_PASSWORD));
    EXPECT_LE(Le32At(ReadBytes(path), HEAD_LENGTH_OFFSET), static_cast<uint32_t>(SEALED_HEAD_MAX));
    ASSERT_TRUE(jobs.HeadDecrypt(path, TEST_PASSWORD));
    EXPECT_EQ(ReadBytes(path), file);
    // One byte more of noise and no form fits: refused, unchanged, as always.
    const Bytes tooLong = headWithZeros(high - 1);
    std::copy(tooLong.begin(), tooLong.end(), file.begin());
    WriteBytes(path, file);
    EXPECT_FALSE(jobs.HeadEncrypt(path, TEST_PASSWORD));
    EXPECT_EQ(ReadBytes(path), file);
    ExpectNoTemporaryFiles(path);
}

TEST_F(HeadTest, FileShorterThanOneHeadIsNeverHeadEncrypted) {
    const Bytes shorter(plain.begin(), plain.begin() + HEAD_SIZE - 1);
    WriteBytes(path, shorter);
    EXPECT_FALSE(jobs.HeadEncrypt(path, TEST_PASSWORD));
    EXPECT_EQ(ReadBytes(path), shorter);
}

TEST_F(HeadTest, JournalLeftByACrashIsCompletedByTheNextJob) {
    const platform::FileTimes times = AgeFileTimes(path, 3600);
    ASSERT_TRUE(times.valid);

    // The crash: journal written, then the new head only partly written (not on a page boundary).
    CHeadJournal journal(JournalPath());
    const Bytes newHead(HEAD_SIZE, 0xEE);
    ASSERT_TRUE(journal.Write(JournalTargetOf(path), plain.data(), newHead.data(), HEAD_SIZE));
    Bytes torn = plain;
    std::fill(torn.begin(), torn.begin() + 300000, 0xEE);
    WriteBytes(path, torn);
    const std::string copy = privateFolder.File(platform::NewOwnName(HEAD_COPY_KIND));
    WriteText(copy, "leftover head copy");

    const std::string other = files.File("other.txt");
    WriteText(other, "unrelated");
    jobs.EncryptOneFile(other, TEST_PASSWORD);

    EXPECT_EQ(ReadBytes(path), plain);
    EXPECT_EQ(platform::ReadFileTimes(path).lastWrite, times.lastWrite);
    EXPECT_EQ(view.Success(), std::vector<std::string>{other + " -- 加密成功"});
    ExpectNoTemporaryFiles(path);
}

// The next job applies a journal only to the state its own interrupted write can leave.
// Each case starts from such a state (the first PAGES_WRITTEN pages of the new head in
// place, the rest old) and changes one thing: the record of the file, the file after, or
// the head's pages. Every check of the journal has a case that only it catches. The rules
// hold alike for an undo record (the old head held, put back) and a redo record (the new
// head held, the write finished).
class JournalStateTest : public HeadTest {
protected:
    static constexpr size_t PAGE = 4096;
    static constexpr size_t PAGES_WRITTEN = 50;

    JournalStateTest() : newHead(SealedLike(TextBytes(HEAD_SIZE, 23))) {}

    // Zero pages before its last few, as a sealed head's padding: a record leaves them out.
    static Bytes SealedLike(Bytes head) {
        std::fill(head.begin() + 30 * PAGE, head.end() - 2 * PAGE, 0);
        return head;
    }

    static size_t PageCount() { return (static_cast<size_t>(HEAD_SIZE) + PAGE - 1) / PAGE; }

    void WritePages(const Bytes& from, size_t firstPage, size_t pages) {
        platform::File file;
        ASSERT_TRUE(file.Open(path, platform::OpenMode::Update));
        const size_t at = firstPage * PAGE;
        const size_t length = std::min(pages * PAGE, static_cast<size_t>(HEAD_SIZE) - at);
        ASSERT_TRUE(file.Seek(static_cast<int64_t>(at)) && file.Write(from.data() + at, length));
    }
    static void SetLastWrite(const std::string& of, uint64_t lastWrite) {
        platform::FileTimes times = platform::ReadFileTimes(of);
        times.creation = 0;
        times.lastWrite = lastWrite;
        ASSERT_TRUE(platform::WriteFileTimes(of, times));
    }

    const Bytes newHead;
};

TEST_F(JournalStateTest, OnlyTheStateTheInterruptedWriteLeavesIsPutBack) {
    using Outcome = CHeadJournal::Outcome;
    const uint64_t hour = 3600 * platform::FILE_TIME_SECOND;
    const Bytes otherHead = TextBytes(HEAD_SIZE, 31);
    const std::string journalPath = JournalPath();
    const struct Case {
        const char* name;
        Outcome outcome;
        std::function<void(CHeadJournal::Target&)> record;  // changes what the journal records
        std::function<void()> after;                         // changes the file, or the journal, after
    } cases[] = {
        {"new pages, then old", CHeadJournal::JOURNAL_DONE, [](CHeadJournal::Target&) {}, [] {}},
        {"old pages only: the write never began", CHeadJournal::JOURNAL_DONE, [](CHeadJournal::Target&) {},
         [&] { WritePages(plain, 0, PAGES_WRITTEN); }},
        {"new pages only: the write was done", CHeadJournal::JOURNAL_DONE, [](CHeadJournal::Target&) {},
         [&] { WritePages(newHead, 0, PageCount()); }},
        {"new pages, one page half written, old", CHeadJournal::JOURNAL_DONE, [](CHeadJournal::Target&) {},
         [&] {
             platform::File file;
             ASSERT_TRUE(file.Open(path, platform::OpenMode::Update));
             ASSERT_TRUE(file.Seek(PAGES_WRITTEN * PAGE) && file.Write(newHead.data() + PAGES_WRITTEN * PAGE, 1000));
         }},
        {"length: a byte added after", CHeadJournal::JOURNAL_FILE_WAITS, [](CHeadJournal::Target&) {},
         [&] {
             platform::File file;
             ASSERT_TRUE(file.Open(path, platform::OpenMode::Append));
             ASSERT_TRUE(file.Write("x", 1));
         }},
        {"file number", CHeadJournal::JOURNAL_SET_ASIDE,
         [](CHeadJournal::Target& target) { target.identity.fileId ^= 1; }, [] {}},
        {"volume", CHeadJournal::JOURNAL_SET_ASIDE, [](CHeadJournal::Target& target) { target.identity.volume ^= 1; },
         [] {}},
        {"birth: the number reused by a file made since", CHeadJournal::JOURNAL_SET_ASIDE,
         [](CHeadJournal::Target& target) { target.clock.birth += platform::FILE_TIME_SECOND; },
         [] {}},
        // Written while the job ran, changed (its times set) long after.
        {"change time after the job", CHeadJournal::JOURNAL_FILE_WAITS,
         [&](CHeadJournal::Target& target) { target.startedAt -= hour; },
         [&] { SetLastWrite(path, platform::FileTimeNow() - hour); }},
        {"last write after the job", CHeadJournal::JOURNAL_FILE_WAITS, [](CHeadJournal::Target&) {},
         [&] { SetLastWrite(path, platform::FileTimeNow() + hour); }},
        {"two pages half written", CHeadJournal::JOURNAL_FILE_WAITS, [](CHeadJournal::Target&) {},
         [&] { WritePages(otherHead, PAGES_WRITTEN, 2); }},
        {"a page rewritten among the old ones", CHeadJournal::JOURNAL_FILE_WAITS, [](CHeadJournal::Target&) {},
         [&] { WritePages(otherHead, 100, 1); }},
        {"a new page after old ones", CHeadJournal::JOURNAL_FILE_WAITS, [](CHeadJournal::Target&) {},
         [&] { WritePages(newHead, 100, 1); }},
        {"pages in front that are not the new head's", CHeadJournal::JOURNAL_FILE_WAITS,
         [](CHeadJournal::Target&) {}, [&] { WritePages(otherHead, 0, PAGES_WRITTEN); }},
        // The job finished (its head whole, its journal gone), then a backup of the folder came back.
        {"a copy of the journal after its job finished", CHeadJournal::JOURNAL_SET_ASIDE, [](CHeadJournal::Target&) {},
         [&] {
             WritePages(newHead, 0, PageCount());
             // Put back as a restore does: written beside, then named over the old place.
             const std::string restored = privateFolder.File("restored");
             WriteBytes(restored, ReadBytes(journalPath));
             std::filesystem::permissions(restored, std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
             ASSERT_TRUE(platform::RemoveFile(journalPath));
             ASSERT_TRUE(platform::RenameOver(restored, journalPath));
         }},
    };
    Bytes finished = plain;
    std::copy(newHead.begin(), newHead.end(), finished.begin());
    for (const bool forward : {false, true}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(forward ? "redo: " : "undo: ") + c.name);
            WriteBytes(path, plain);
            CHeadJournal::Target target = JournalTargetOf(path);
            c.record(target);
            CHeadJournal journal(journalPath);
            ASSERT_TRUE(forward ? journal.WriteForward(target, plain.data(), newHead.data(), HEAD_SIZE)
                                : journal.Write(target, plain.data(), newHead.data(), HEAD_SIZE));
            WritePages(newHead, 0, PAGES_WRITTEN);
            c.after();
            const Bytes left = ReadBytes(path);

            std::string filePath;
            std::string keptAt;
            EXPECT_EQ(journal.CompletePending(filePath, keptAt), c.outcome);
            EXPECT_EQ(filePath, platform::ResolvedPath(path));
            if (c.outcome == CHeadJournal::JOURNAL_DONE) {
                EXPECT_TRUE(ReadBytes(path) == (forward ? finished : plain));
                EXPECT_FALSE(platform::FileExists(journalPath));
            } else {
                EXPECT_TRUE(ReadBytes(path) == left);
                EXPECT_TRUE(platform::FileExists(keptAt));
                EXPECT_EQ(keptAt == journalPath, c.outcome == CHeadJournal::JOURNAL_FILE_WAITS);
            }
            for (const std::string& name : OwnFilesIn(privateFolder.Path()))
                platform::RemoveFile(privateFolder.File(name));
        }
    }
}

// A record that is not whole is never used: it is told once by its place, set aside, and
// stops no job. A journal still being written when its job died never touched its file.
TEST_F(JournalStateTest, DamagedJournalIsToldAndSetAside) {
    const auto plant = [&](const std::string& journalPath, const std::function<void(Bytes&)>& damage) {
        CHeadJournal journal(journalPath);
        ASSERT_TRUE(journal.Write(JournalTargetOf(path), plain.data(), newHead.data(), HEAD_SIZE));
        WritePages(newHead, 0, PAGES_WRITTEN);
        Bytes bytes = ReadBytes(journalPath);
        damage(bytes);
        WriteBytes(journalPath, bytes);
    };
    const struct {
        const char* name;
        std::function<void(Bytes&)> damage;
    } damages[] = {
        {"cut short", [](Bytes& bytes) { bytes.resize(bytes.size() - 7); }},
        {"a flipped byte", [](Bytes& bytes) { bytes[bytes.size() / 2] ^= 1; }},
        {"an older layout", [](Bytes& bytes) { bytes[7] = '3'; }},
    };
    for (const auto& d : damages) {
        SCOPED_TRACE(d.name);
        WriteBytes(path, plain);
        const std::string journalPath = JournalPath();
        plant(journalPath, d.damage);
        const Bytes torn = ReadBytes(path);
        jobs.BeginBatch();
        jobs.DecryptOneFile(path, TEST_PASSWORD);
        const std::string aside = journalPath.substr(0, journalPath.size() - 7) + JOURNAL_SET_ASIDE_KIND;
        EXPECT_EQ(view.Failure(), std::vector<std::string>{aside + SUFFIX_JOURNAL_DAMAGED});
        EXPECT_EQ(view.Success(), std::vector<std::string>{path + SUFFIX_NOT_ENCRYPTED});
        EXPECT_TRUE(ReadBytes(path) == torn);
        EXPECT_FALSE(platform::FileExists(journalPath));
        EXPECT_TRUE(platform::FileExists(aside));
        // Told once: a later job neither reads it again nor waits for it.
        jobs.BeginBatch();
        jobs.DecryptOneFile(path, TEST_PASSWORD);
        EXPECT_EQ(view.Failure(), std::vector<std::string>());
        ASSERT_TRUE(platform::RemoveFile(aside));
    }

    // Killed as it wrote its journal: the part is a leftover, and the file was never touched.
    WriteBytes(path, plain);
    const std::string journalPath = JournalPath();
    const std::string part = journalPath.substr(0, journalPath.size() - 7) + JOURNAL_PART_KIND;
    WriteText(part, "a journal cut short");
    jobs.BeginBatch();
    jobs.DecryptOneFile(path, TEST_PASSWORD);
    EXPECT_EQ(view.Failure(), std::vector<std::string>());
    ExpectNoTemporaryFiles(path);
}

// A journal whose file is changed keeps that file waiting in every batch, told once; one
// whose file was replaced by a new one (or is gone) is told once, set aside, and stops nothing.
TEST_F(JournalStateTest, OnlyAJournalWhoseFileIsStillThereKeepsItWaiting) {
    const std::string journalPath = JournalPath();
    CHeadJournal journal(journalPath);
    ASSERT_TRUE(journal.Write(JournalTargetOf(path), plain.data(), newHead.data(), HEAD_SIZE));
    WritePages(newHead, 0, PAGES_WRITTEN);
    WritePages(TextBytes(HEAD_SIZE, 41), 120, 1);
    const Bytes changed = ReadBytes(path);
    const std::string resolved = platform::ResolvedPath(path);
    for (int batch = 0; batch < 2; ++batch) {
        SCOPED_TRACE(batch);
        jobs.BeginBatch();
        jobs.DecryptOneFile(path, TEST_PASSWORD);
        std::vector<std::string> expected;
        if (batch == 0) expected.push_back(resolved + SUFFIX_JOURNAL_KEPT + journalPath + JOURNAL_FILE_WAITS_ADVICE);
        expected.push_back(path + SUFFIX_WAITS_FOR_JOURNAL);
        EXPECT_EQ(view.Failure(), expected);
        EXPECT_TRUE(ReadBytes(path) == changed);
    }

    // Another program saves another file there, written beside and named over it. (A file
    // deleted and written anew on the same number is told by its birth where the system keeps one.)
    const std::string saved = files.File("saved.tmp");
    WriteBytes(saved, plain);
    ASSERT_TRUE(platform::RenameOver(saved, path));
    const std::string aside = journalPath.substr(0, journalPath.size() - 7) + JOURNAL_SET_ASIDE_KIND;
    for (int batch = 0; batch < 2; ++batch) {
        SCOPED_TRACE(batch);
        CRecordedJobs next(privateFolder.Path());
        next.jobs.BeginBatch();
        next.jobs.DecryptOneFile(path, TEST_PASSWORD);
        EXPECT_EQ(next.view.Failure(), batch == 0 ? std::vector<std::string>{resolved + SUFFIX_JOURNAL_KEPT + aside +
                                                                            JOURNAL_SET_ASIDE_ADVICE}
                                                  : std::vector<std::string>());
        EXPECT_EQ(next.view.Success(), std::vector<std::string>{path + SUFFIX_NOT_ENCRYPTED});
    }
    EXPECT_TRUE(ReadBytes(path) == plain);
    EXPECT_TRUE(platform::FileExists(aside));
}

// A journal is worth something only for a file the job holds: one written for a file that
// will not open could never be applied, and would stop every later head job.
TEST_F(HeadTest, FailedOpenEndsTheJobBeforeAnyJournal) {
    using platform::faults::Op;
    platform::faults::Arm(Op::Open, 0);
    ASSERT_TRUE(jobs.HeadEncrypt(path, TEST_PASSWORD));
    const int opens = platform::faults::Calls(Op::Open);
    platform::faults::Disarm();
    // Whichever open fails, the job gives up before a journal reaches the disk.
    for (int nth = 1; nth <= opens; ++nth) {
        SCOPED_TRACE(nth);
        WriteBytes(path, plain);
        platform::faults::Arm(Op::Open, nth);
        const bool done = jobs.HeadEncrypt(path, TEST_PASSWORD);
        const int flushes = platform::faults::Calls(Op::Flush);
        platform::faults::Disarm();
        if (done) continue;
        EXPECT_EQ(flushes, 0);
        EXPECT_EQ(ReadBytes(path), plain);
        ExpectNoTemporaryFiles(path);
    }
}

// Keeps a file from opening for update while it lives. On Windows it holds the file open
// without sharing writes; elsewhere the fault seam refuses those opens, which a read-only
// bit would not do for root.
class CUpdateBlocker {
public:
#ifdef _WIN32
    explicit CUpdateBlocker(const std::string& path) : m_path(path), m_held(path, FILE_SHARE_READ) {}
#else
    explicit CUpdateBlocker(const std::string& path) : m_path(path) { platform::faults::HoldAgainstWrites(path); }
    ~CUpdateBlocker() { platform::faults::Disarm(); }
#endif
    CUpdateBlocker(const CUpdateBlocker&) = delete;
    CUpdateBlocker& operator=(const CUpdateBlocker&) = delete;

    bool Blocks() const { return !platform::File().Open(m_path, platform::OpenMode::Update); }

private:
    std::string m_path;
#ifdef _WIN32
    CHeldFile m_held;
#endif
};

// A file that stays unwritable fails its job and leaves nothing pending for later jobs.
TEST_F(HeadTest, FileThatStaysUnwritableDoesNotStopLaterHeadJobs) {
    {
        CUpdateBlocker blocker(path);
        ASSERT_TRUE(blocker.Blocks());
        EXPECT_FALSE(jobs.HeadEncrypt(path, TEST_PASSWORD));
    }
    EXPECT_EQ(ReadBytes(path), plain);
    ExpectNoTemporaryFiles(path);
    const std::string other = files.File("other.mkv");
    WriteBytes(other, plain);
    EXPECT_TRUE(jobs.CompletePendingJournal());
    EXPECT_TRUE(jobs.HeadEncrypt(other, TEST_PASSWORD));
    ExpectNoTemporaryFiles(other);
}

// Only what a crash must find waits for the disk: the journal, then the head. The
// temporary gzip files are made again by the next job, so they stay in the cache.
TEST_F(HeadTest, OnlyTheJournalAndTheHeadAreFlushed) {
    using platform::faults::Op;
    for (bool encrypt : {true, false}) {
        SCOPED_TRACE(encrypt ? "encrypt" : "decrypt");
        platform::faults::Arm(Op::Flush, 0);
        ASSERT_TRUE(encrypt ? jobs.HeadEncrypt(path, TEST_PASSWORD) : jobs.HeadDecrypt(path, TEST_PASSWORD));
        EXPECT_EQ(platform::faults::Calls(Op::Flush), 2);
        platform::faults::Disarm();
    }
    EXPECT_EQ(ReadBytes(path), plain);
}

// Every platform call of a head job fails in turn: the file is the old one or a sound new one.
TEST_F(HeadTest, FailureAtAnyCallLeavesTheOldHeadOrTheNewOne) {
    using platform::faults::Op;
    ASSERT_TRUE(jobs.HeadEncrypt(path, TEST_PASSWORD));
    const Bytes encrypted = ReadBytes(path);
    const struct {
        bool encrypt;
        const Bytes* before;
        const Bytes* after;
    } directions[] = {{true, &plain, &encrypted}, {false, &encrypted, &plain}};
    for (const auto& direction : directions) {
        for (Op op : {Op::Open, Op::Read, Op::Write, Op::Flush, Op::Rename, Op::Remove, Op::Copy,
                      Op::SetAttributes, Op::SetTimes}) {
            auto run = [&] {
                return direction.encrypt ? jobs.HeadEncrypt(path, TEST_PASSWORD) : jobs.HeadDecrypt(path, TEST_PASSWORD);
            };
            WriteBytes(path, *direction.before);
            platform::faults::Arm(op, 0);
            ASSERT_TRUE(run());
            const int calls = platform::faults::Calls(op);
            platform::faults::Disarm();
            for (int nth = 1; nth <= calls; ++nth) {
                SCOPED_TRACE(testing::Message() << (direction.encrypt ? "encrypt" : "decrypt") << " op "
                                                << static_cast<int>(op) << " call " << nth);
                WriteBytes(path, *direction.before);
                platform::faults::Arm(op, nth);
                const bool done = run();
                platform::faults::Disarm();
                const Bytes now = ReadBytes(path);
                if (done) {
                    // The new head is the same wherever it came from, apart from the sealed bytes.
                    if (direction.encrypt) {
                        EXPECT_TRUE(jobs.HeadDecrypt(path, TEST_PASSWORD));
                        EXPECT_EQ(ReadBytes(path), plain);
                    } else {
                        EXPECT_EQ(now, plain);
                    }
                } else {
                    EXPECT_EQ(now, *direction.before);
                }
                // A removal that failed leaves its file for the next job to clear.
                EXPECT_TRUE(jobs.CompletePendingJournal());
                ExpectNoTemporaryFiles(path);
            }
        }
    }
}

// Head jobs write their journal into one file of the private folder, made once and marked
// empty after each job: no journal is made or removed per job.
class ReusedJournalTest : public JournalStateTest {
protected:
    std::string ReusedPath() const { return privateFolder.File(REUSED_JOURNAL_NAME); }
    CHeadJournal Reused() const { return CHeadJournal(ReusedPath(), CHeadJournal::JOURNAL_REUSED); }
};

TEST_F(ReusedJournalTest, HeadJobsRewriteOneJournalFileAndLeaveItEmpty) {
    ASSERT_TRUE(jobs.HeadEncrypt(path, TEST_PASSWORD));
    const platform::FileIdentity made = platform::IdentityOf(ReusedPath());
    ASSERT_TRUE(made.valid);
    EXPECT_FALSE(Reused().Pending());
    // The undo record of an encryption held the plain head: none of it stays for the next job.
    const Bytes kept = ReadBytes(ReusedPath());
    for (size_t at = 0; at + 64 <= static_cast<size_t>(HEAD_SIZE); at += 64 * 1024)
        EXPECT_EQ(std::search(kept.begin(), kept.end(), plain.begin() + at, plain.begin() + at + 64), kept.end()) << at;
    ASSERT_TRUE(jobs.HeadDecrypt(path, TEST_PASSWORD));
    ASSERT_TRUE(jobs.HeadEncrypt(path, TEST_PASSWORD));
    const platform::FileIdentity after = platform::IdentityOf(ReusedPath());
    EXPECT_TRUE(after.SameFile(made));
    EXPECT_EQ(after.length, made.length) << "made at its full length once";
    EXPECT_FALSE(Reused().Pending());
    ExpectNoTemporaryFiles(path);
    ASSERT_TRUE(jobs.HeadDecrypt(path, TEST_PASSWORD));
    EXPECT_EQ(ReadBytes(path), plain);
}

// A job killed while it wrote or cleared its record leaves the journal marked so, with part
// of the record after the mark (an encryption's, the plain head): the next job clears it all,
// and the journal serves again.
TEST_F(ReusedJournalTest, WhatAKilledJobLeftInTheJournalIsClearedByTheNext) {
    ASSERT_TRUE(jobs.HeadEncrypt(path, TEST_PASSWORD));
    ASSERT_TRUE(jobs.HeadDecrypt(path, TEST_PASSWORD));
    ASSERT_TRUE(Reused().Write(JournalTargetOf(path), plain.data(), newHead.data(), HEAD_SIZE));
    Bytes killed = ReadBytes(ReusedPath());
    const Bytes clearing = BytesOf("OSTHJNL~");
    std::copy(clearing.begin(), clearing.end(), killed.begin());
    WriteBytes(ReusedPath(), killed);
    const auto holdsPlain = [&](const Bytes& bytes) {
        return std::search(bytes.begin(), bytes.end(), plain.begin() + 4096, plain.begin() + 4096 + 64) != bytes.end();
    };
    ASSERT_TRUE(holdsPlain(ReadBytes(ReusedPath())));
    EXPECT_TRUE(Reused().Pending());

    EXPECT_TRUE(jobs.CompletePendingJournal());
    EXPECT_FALSE(holdsPlain(ReadBytes(ReusedPath())));
    EXPECT_FALSE(Reused().Pending());
    EXPECT_TRUE(ReadBytes(path) == plain) << "no record: the file is left as it is";
    ASSERT_TRUE(jobs.HeadEncrypt(path, TEST_PASSWORD));
    ExpectNoTemporaryFiles(path);
    ASSERT_TRUE(jobs.HeadDecrypt(path, TEST_PASSWORD));
    EXPECT_EQ(ReadBytes(path), plain);
}

// A record the next job could not apply (its file held) is never written over: later head
// jobs take a journal of their own, and the record is applied once its file can be written.
TEST_F(ReusedJournalTest, APendingRecordIsKeptUntilItIsApplied) {
    ASSERT_TRUE(Reused().Write(JournalTargetOf(path), plain.data(), newHead.data(), HEAD_SIZE));
    WritePages(newHead, 0, PAGES_WRITTEN);
    const Bytes torn = ReadBytes(path);
    const std::string other = files.File("other.mkv");
    WriteBytes(other, plain);
    {
        CUpdateBlocker blocker(path);
        ASSERT_TRUE(blocker.Blocks());
        EXPECT_FALSE(jobs.CompletePendingJournal());
        EXPECT_TRUE(jobs.HeadEncrypt(other, TEST_PASSWORD));
        EXPECT_TRUE(Reused().Pending());
        EXPECT_TRUE(ReadBytes(path) == torn);
    }
    EXPECT_TRUE(jobs.CompletePendingJournal());
    EXPECT_TRUE(ReadBytes(path) == plain);
    EXPECT_FALSE(Reused().Pending());
    EXPECT_TRUE(jobs.HeadDecrypt(other, TEST_PASSWORD));
    EXPECT_EQ(ReadBytes(other), plain);
    ExpectNoTemporaryFiles(path);
}

// Only a record marked whole and written by the job it names is read: one cut short under
// its empty mark (the job died writing it) is no record, and one written back over the file
// after its job (as a backup put back in place) is set aside.
TEST_F(ReusedJournalTest, OnlyAMarkedRecordOfItsOwnJobIsApplied) {
    const uint64_t hour = 3600 * platform::FILE_TIME_SECOND;
    const struct {
        const char* name;
        CHeadJournal::Outcome outcome;
        uint64_t writtenBefore;  // how long before its write the record says it was made
        bool markedEmpty;        // the mark cleared, as before a record's write
    } cases[] = {
        {"a record of its job", CHeadJournal::JOURNAL_DONE, 0, false},
        {"cut short under its empty mark", CHeadJournal::JOURNAL_DONE, 0, true},
        {"written over the file after its job", CHeadJournal::JOURNAL_SET_ASIDE, hour, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        WriteBytes(path, plain);
        CHeadJournal::Target target = JournalTargetOf(path);
        target.startedAt -= c.writtenBefore;
        {
            // Let go before the next job reads it, as a killed job's file is.
            CHeadJournal journal = Reused();
            ASSERT_TRUE(journal.Write(target, plain.data(), newHead.data(), HEAD_SIZE));
            if (c.markedEmpty) {
                ASSERT_TRUE(journal.Retire());
            }
        }
        WritePages(newHead, 0, PAGES_WRITTEN);
        const Bytes left = ReadBytes(path);
        std::string filePath;
        std::string keptAt;
        EXPECT_EQ(Reused().CompletePending(filePath, keptAt), c.outcome);
        const bool applied = c.outcome == CHeadJournal::JOURNAL_DONE && !c.markedEmpty;
        EXPECT_TRUE(ReadBytes(path) == (applied ? plain : left));
        EXPECT_FALSE(Reused().Pending());
        if (c.outcome == CHeadJournal::JOURNAL_SET_ASIDE) {
            EXPECT_NE(keptAt, ReusedPath());
            EXPECT_TRUE(platform::FileExists(keptAt));
        }
        for (const std::string& name : OwnFilesIn(privateFolder.Path())) platform::RemoveFile(privateFolder.File(name));
    }
}

}  // namespace

// A batch looks through the private folder again only after another owner of the lock:
// one killed in its head write between two jobs of the batch has its journal applied first.
TEST_F(HeadTest, JournalLeftMidBatchByAnotherHolderIsCompletedBeforeTheNextJob) {
    const std::string first = files.File("first.txt");
    const std::string second = files.File("second.txt");
    WriteText(first, "first");
    WriteText(second, "second");
    jobs.BeginBatch();
    jobs.RunPaths({first}, WALK_ENCRYPT, TEST_PASSWORD);

    // The other process: it holds the lock for a job, writes its journal, and dies in its head write.
    CRecordedJobs other(privateFolder.Path());
    const std::string othersFile = files.File("others.txt");
    WriteText(othersFile, "others");
    other.jobs.EncryptOneFile(othersFile, TEST_PASSWORD);
    CHeadJournal journal(JournalPath());
    const Bytes newHead(HEAD_SIZE, 0xEE);
    ASSERT_TRUE(journal.Write(JournalTargetOf(path), plain.data(), newHead.data(), HEAD_SIZE));
    Bytes torn = plain;
    std::fill(torn.begin(), torn.begin() + 300000, 0xEE);
    WriteBytes(path, torn);

    jobs.RunPaths({second}, WALK_ENCRYPT, TEST_PASSWORD);
    jobs.EndBatch(WALK_ENCRYPT);
    EXPECT_EQ(ReadBytes(path), plain);
    EXPECT_EQ(view.Success(), (std::vector<std::string>{first + " -- 加密成功", second + " -- 加密成功"}));
    EXPECT_EQ(view.Failure(), std::vector<std::string>());
}
