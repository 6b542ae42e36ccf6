// The strong container through the file jobs: decryption knows it by its magic, opens the
// golden files in place, and leaves a changed or wrongly keyed file as it is, with its line;
// a large file's head sealed in place, or the whole file when the head does not pack small
// enough; the batch's derivations, its stop after three wrong salts, and no password standing in.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <optional>
#include <set>

#include "jobs/crypt_jobs.h"
#include "jobs/strong_texts.h"
#include "platform/faults.h"
#include "tests/strong/strong_fixtures.h"
#include "tests/support/recording_view.h"
#ifdef _WIN32
#include "tests/support/held_file.h"
#endif

namespace {

// Another program holding a file against writes while it lives.
class CWriteHolder {
public:
#ifdef _WIN32
    explicit CWriteHolder(const std::string& path) : m_held(path, FILE_SHARE_READ) {}
#else
    explicit CWriteHolder(const std::string& path) { platform::faults::HoldAgainstWrites(path); }
    ~CWriteHolder() { platform::faults::Disarm(); }
#endif
    CWriteHolder(const CWriteHolder&) = delete;
    CWriteHolder& operator=(const CWriteHolder&) = delete;

private:
#ifdef _WIN32
    CHeldFile m_held;
#endif
};

const char PASSWORD[] = "密码abc";

struct Batch {
    explicit Batch(ScratchDir& dir) : jobs(view, "Ost7#r2L") { jobs.SetPrivateFolder(dir.MakeFolder("private")); }
    void Run(const std::string& path, WalkMode mode, const std::string& password) {
        Run(std::vector<std::string>{path}, mode, password);
    }
    void Run(const std::vector<std::string>& paths, WalkMode mode, const std::string& password) {
        jobs.BeginBatch();
        jobs.RunFiles(paths, mode, password);
        jobs.EndBatch(mode);
    }
    CRecordingView view;
    CCryptJobs jobs;
};

// A file changed at one byte.
Bytes Changed(Bytes file, size_t at, uint8_t bits) {
    file[at] ^= bits;
    return file;
}

TEST(StrongJobs, DecryptionTellsEachOutcome) {
    ASSERT_GCRYPT();
    Bytes unsupported = Golden("whole.strong");
    unsupported[8] = 2;
    const Bytes head = Golden("head.strong");
    const struct {
        const char* what;
        Bytes file;
        const char* password;
        const char* suffix;
        const char* plain;  // the golden plain file of a success
        bool held = false;  // by another program, against writes
    } cases[] = {
        {"golden", Golden("whole.strong"), PASSWORD, SUFFIX_DECRYPTED, "whole.plain"},
        {"golden head form", head, PASSWORD, SUFFIX_DECRYPTED, "head.plain"},
        {"wrong password", Golden("whole.strong"), "密码abd", SUFFIX_STRONG_WRONG_PASSWORD, nullptr},
        {"head form, wrong password", head, "密码abd", SUFFIX_STRONG_WRONG_PASSWORD, nullptr},
        {"a body bit", Changed(Golden("whole.strong"), 200, 1), PASSWORD, SUFFIX_STRONG_DAMAGED, nullptr},
        {"head form, a sealed bit", Changed(head, 200, 1), PASSWORD, SUFFIX_STRONG_DAMAGED, nullptr},
        {"head form, a byte after its chunks", Changed(head, STRONG_HEAD_SIZE - 1, 1), PASSWORD,
         SUFFIX_STRONG_DAMAGED, nullptr},
        {"version 2", unsupported, PASSWORD, SUFFIX_STRONG_UNSUPPORTED, nullptr},
        {"head form, held", head, PASSWORD, SUFFIX_NOT_WRITABLE, nullptr, true},
        {"whole form, held", Golden("whole.strong"), PASSWORD, SUFFIX_NOT_WRITABLE, nullptr, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        ScratchDir dir;
        const std::string path = dir.File("f");
        WriteBytes(path, c.file);
        Batch batch(dir);
        {
            std::optional<CWriteHolder> holder;
            if (c.held) holder.emplace(path);
            batch.Run(path, WALK_DECRYPT, c.password);
        }
        const auto& lines = c.plain ? batch.view.Success() : batch.view.Failure();
        ASSERT_EQ(lines.size(), 1u);
        EXPECT_EQ(lines[0], path + c.suffix);
        EXPECT_TRUE(ReadBytes(path) == (c.plain ? Golden(c.plain) : c.file));
        EXPECT_EQ(dir.Names(), (std::vector<std::string>{"f", "private"}));
    }
}

TEST(StrongJobs, EncryptsStrongAndBack) {
    ASSERT_GCRYPT();
    ScratchDir dir;
    const std::string path = dir.File("f");
    const Bytes plain = TextBytes(3 * C + 5, 4);
    WriteBytes(path, plain);
    Batch batch(dir);
    batch.jobs.SetStrong(true);
    batch.Run(path, WALK_ENCRYPT, PASSWORD);
    ASSERT_EQ(batch.view.Success(), std::vector<std::string>{path + SUFFIX_STRONG_ENCRYPTED});
    // The key's status gives way to the count line once the key is made.
    EXPECT_EQ(batch.view.Statuses(),
              (std::vector<std::string>{STATUS_MAKING_KEY, "正在加密：0", "正在加密：1", CLOSING_TEXT_ENCRYPT}));
    const Bytes sealed = ReadBytes(path);
    EXPECT_TRUE(HasStrongMagic(sealed.data(), sealed.size()));
    // Already encrypted for either container.
    batch.Run(path, WALK_ENCRYPT, PASSWORD);
    EXPECT_EQ(batch.view.Failure(), std::vector<std::string>{path + SUFFIX_ALREADY_ENCRYPTED});
    batch.jobs.SetStrong(false);
    batch.Run(path, WALK_DECRYPT, PASSWORD);
    EXPECT_EQ(batch.view.Success(), std::vector<std::string>{path + SUFFIX_DECRYPTED});
    EXPECT_TRUE(ReadBytes(path) == plain);
}

// A large file's head is sealed where it lies: every name of the file sees it, the length and
// the tail stay, nothing is left in the private folder, and the times come back. The Python
// reader opens what the job sealed (strong_python_reader_jobs).
TEST(StrongJobs, LargeFileHeadSealedInPlace) {
    ASSERT_GCRYPT();
    namespace fs = std::filesystem;
    ScratchDir dir;
    const std::string path = dir.File("movie"), link = dir.File("movie-link");
    const Bytes plain = TextBytes(static_cast<size_t>(LARGE_FILE_SIZE) + 1000, 5);
    WriteBytes(path, plain);
    fs::create_hard_link(fs::u8path(path), fs::u8path(link));
    const platform::FileTimes aged = AgeFileTimes(path, 7200);
    Batch batch(dir);
    batch.jobs.SetStrong(true);
    batch.Run(path, WALK_ENCRYPT, PASSWORD);
    ASSERT_EQ(batch.view.Success(), std::vector<std::string>{path + SUFFIX_STRONG_HEAD_ENCRYPTED});
    const Bytes sealed = ReadBytes(link);
    ASSERT_EQ(sealed.size(), plain.size());
    EXPECT_EQ(sealed[9], STRONG_HEAD);
    EXPECT_TRUE(std::equal(sealed.begin() + STRONG_HEAD_SIZE, sealed.end(), plain.begin() + STRONG_HEAD_SIZE));
    EXPECT_EQ(platform::ReadFileTimes(path).lastWrite, aged.lastWrite);
    EXPECT_EQ(OwnFilesIn(dir.File("private")), std::vector<std::string>());
    WriteBytes(platform::JoinPath(OSTRILAN_STRONG_JOBS_OUT, "job_head_form.strong"), sealed);
    WriteBytes(platform::JoinPath(OSTRILAN_STRONG_JOBS_OUT, "job_head_form.plain"), plain);

    batch.Run(link, WALK_DECRYPT, PASSWORD);
    EXPECT_EQ(batch.view.Success(), std::vector<std::string>{link + SUFFIX_DECRYPTED});
    EXPECT_TRUE(ReadBytes(path) == plain);
    EXPECT_EQ(platform::ReadFileTimes(path).lastWrite, aged.lastWrite);
    EXPECT_EQ(OwnFilesIn(dir.File("private")), std::vector<std::string>());
}

// Whether any page of `plain` starts `haystack`'s bytes somewhere: 64 bytes of each are enough.
bool HoldsAnyPageOf(const Bytes& haystack, const Bytes& plain) {
    for (size_t at = 0; at + 64 <= plain.size(); at += 4096)
        if (std::search(haystack.begin(), haystack.end(), plain.begin() + at, plain.begin() + at + 64) !=
            haystack.end())
            return true;
    return false;
}

// Every page of `head` that holds anything is in `haystack` whole (a journal leaves out zero pages).
bool HoldsEveryFilledPageOf(const Bytes& haystack, const Bytes& head) {
    for (size_t at = 0; at < head.size(); at += 4096) {
        const auto page = head.begin() + at;
        const auto end = head.begin() + std::min(head.size(), at + 4096);
        if (std::all_of(page, end, [](uint8_t b) { return b == 0; })) continue;
        if (std::search(haystack.begin(), haystack.end(), page, end) == haystack.end()) return false;
    }
    return true;
}

// The journal of a strong head write, caught as it takes its name, holds the sealed head
// (the one written, or the one replaced) and no page of the plain head, either way.
TEST(StrongJobs, HeadJournalHoldsSealedBytesOnly) {
    ASSERT_GCRYPT();
    ScratchDir dir;
    const std::string path = dir.File("movie");
    const Bytes plain = TextBytes(static_cast<size_t>(LARGE_FILE_SIZE) + 10, 8);
    const Bytes plainHead(plain.begin(), plain.begin() + STRONG_HEAD_SIZE);
    WriteBytes(path, plain);
    Batch batch(dir);
    batch.jobs.SetStrong(true);
    struct Catch {
        std::string folder;
        Bytes journal;
    } caught{dir.File("private"), {}};
    const auto catchJournal = [](void* context) {
        auto* c = static_cast<Catch*>(context);
        for (const std::string& name : OwnFilesIn(c->folder))
            if (platform::IsOwnName(name, JOURNAL_PART_KIND))
                c->journal = ReadBytes(platform::JoinPath(c->folder, name));
    };
    for (const WalkMode mode : {WALK_ENCRYPT, WALK_DECRYPT}) {
        SCOPED_TRACE(mode == WALK_ENCRYPT ? "encrypt" : "decrypt");
        const Bytes before = ReadBytes(path);
        caught.journal.clear();
        // The journal is written under a name of its own, then renamed, the job's first rename,
        // when there is no journal file to reuse yet.
        platform::RemoveFile(platform::JoinPath(caught.folder, REUSED_JOURNAL_NAME));
        platform::faults::Hook(platform::faults::Op::Rename, 1, catchJournal, &caught);
        batch.Run(path, mode, PASSWORD);
        platform::faults::Disarm();
        ASSERT_EQ(batch.view.Success().size(), 1u);
        ASSERT_FALSE(caught.journal.empty()) << "no journal caught";
        const Bytes sealed = mode == WALK_ENCRYPT ? ReadBytes(path) : before;
        EXPECT_TRUE(HoldsEveryFilledPageOf(caught.journal, Bytes(sealed.begin(), sealed.begin() + STRONG_HEAD_SIZE)));
        EXPECT_FALSE(HoldsAnyPageOf(caught.journal, plainHead));
        // Nor does the journal file kept for the next job.
        EXPECT_FALSE(HoldsAnyPageOf(ReadBytes(platform::JoinPath(caught.folder, REUSED_JOURNAL_NAME)), plainHead));
    }
    EXPECT_TRUE(ReadBytes(path) == plain);
}

// A head that does not pack small enough is sealed whole, said so on its line; as a rewrite,
// that is refused for a file of two names.
TEST(StrongJobs, LargeFileWhoseHeadDoesNotFitIsSealedWhole) {
    ASSERT_GCRYPT();
    namespace fs = std::filesystem;
    ScratchDir dir;
    const std::string path = dir.File("archive"), linked = dir.File("linked");
    const Bytes plain = RandomBytes(static_cast<size_t>(LARGE_FILE_SIZE), 6);
    WriteBytes(path, plain);
    WriteBytes(linked, plain);
    fs::create_hard_link(fs::u8path(linked), fs::u8path(dir.File("linked-too")));
    Batch batch(dir);
    batch.jobs.SetStrong(true);
    batch.Run({path, linked}, WALK_ENCRYPT, PASSWORD);
    EXPECT_EQ(batch.view.Success(), std::vector<std::string>{path + SUFFIX_STRONG_WHOLE_OF_LARGE});
    EXPECT_EQ(batch.view.Failure(), std::vector<std::string>{linked + SUFFIX_HARD_LINKED});
    EXPECT_TRUE(ReadBytes(linked) == plain);
    const Bytes sealed = ReadBytes(path);
    ASSERT_EQ(sealed.size(), STRONG_HEADER_SIZE + plain.size() + STRONG_TAG_SIZE * ((plain.size() + C - 1) / C));
    EXPECT_EQ(sealed[9], STRONG_WHOLE_FILE);
    batch.Run(path, WALK_DECRYPT, PASSWORD);
    EXPECT_EQ(batch.view.Success(), std::vector<std::string>{path + SUFFIX_DECRYPTED});
    EXPECT_TRUE(ReadBytes(path) == plain);
}

// whole.strong (1 MiB of memory for its key) under another KDF salt: no password opens it.
Bytes GoldenUnderSalt(uint8_t bit) {
    Bytes file = Golden("whole.strong");
    file[30] ^= bit;
    return file;
}

TEST(StrongJobs, WrongPasswordsOfThreeSaltsStopTheBatch) {
    ASSERT_GCRYPT();
    ScratchDir dir;
    Batch batch(dir);
    // The second file shares the first one's salt: no new salt, and no new derivation.
    const Bytes files[] = {GoldenUnderSalt(1), GoldenUnderSalt(1), GoldenUnderSalt(2), GoldenUnderSalt(4),
                           Golden("whole.strong")};
    std::vector<std::string> paths;
    for (const Bytes& file : files) {
        paths.push_back(dir.File("f" + std::to_string(paths.size())));
        WriteBytes(paths.back(), file);
    }
    batch.Run(paths, WALK_DECRYPT, PASSWORD);
    std::vector<std::string> wrong;
    for (size_t i = 0; i < 4; ++i) wrong.push_back(paths[i] + SUFFIX_STRONG_WRONG_PASSWORD);
    EXPECT_EQ(batch.view.Failure(), wrong);
    EXPECT_EQ(batch.view.Messages(), std::vector<std::string>{MSG_STRONG_TOO_MANY_WRONG});
    EXPECT_TRUE(batch.jobs.BatchStopped());
    EXPECT_EQ(batch.jobs.StrongDerivations(), 3);
    // The file after the stop is not reached, though the password opens it.
    EXPECT_TRUE(batch.view.Success().empty());
    EXPECT_NE(batch.view.Status(), CLOSING_TEXT_DECRYPT);
    for (size_t i = 0; i < paths.size(); ++i) EXPECT_TRUE(ReadBytes(paths[i]) == files[i]) << paths[i];

    // The next batch starts counting again.
    batch.Run(paths.back(), WALK_DECRYPT, PASSWORD);
    EXPECT_EQ(batch.view.Success(), std::vector<std::string>{paths.back() + SUFFIX_DECRYPTED});
    EXPECT_EQ(batch.jobs.StrongDerivations(), 1);
}

// One derivation seals a whole batch, each file under a salt of its own; opening them costs
// one derivation per batch that sealed them, whatever the number of files.
TEST(StrongJobs, DerivationsPerBatchWhenSealingAndPerSaltWhenOpening) {
    ASSERT_GCRYPT();
    ScratchDir dir;
    Batch batch(dir);
    batch.jobs.SetStrong(true);
    std::vector<std::string> first, second;
    std::vector<Bytes> plains;
    for (int i = 0; i < 5; ++i) {
        (i < 3 ? first : second).push_back(dir.File("f" + std::to_string(i)));
        plains.push_back(TextBytes(1000 + 300 * i, i));
        WriteBytes(i < 3 ? first.back() : second.back(), plains.back());
    }
    batch.Run(first, WALK_ENCRYPT, PASSWORD);
    EXPECT_EQ(batch.view.Success().size(), 3u);
    EXPECT_EQ(batch.jobs.StrongDerivations(), 1);
    EXPECT_EQ(std::count(batch.view.Statuses().begin(), batch.view.Statuses().end(), STATUS_MAKING_KEY), 1);
    batch.Run(second, WALK_ENCRYPT, PASSWORD);
    EXPECT_EQ(batch.view.Success().size(), 2u);
    EXPECT_EQ(batch.jobs.StrongDerivations(), 1);

    std::set<std::string> kdfSalts, fileSalts;
    std::vector<std::string> all = first;
    all.insert(all.end(), second.begin(), second.end());
    for (const std::string& path : all) {
        const Bytes sealed = ReadBytes(path);
        ASSERT_GE(sealed.size(), STRONG_HEADER_SIZE);
        kdfSalts.insert(Hex(&sealed[24], KDF_SALT_SIZE));
        fileSalts.insert(Hex(&sealed[40], FILE_SALT_SIZE));
    }
    EXPECT_EQ(kdfSalts.size(), 2u);
    EXPECT_EQ(fileSalts.size(), all.size());

    batch.Run(all, WALK_DECRYPT, PASSWORD);
    EXPECT_EQ(batch.view.Success().size(), all.size());
    EXPECT_EQ(batch.jobs.StrongDerivations(), 2);
    for (size_t i = 0; i < all.size(); ++i) EXPECT_TRUE(ReadBytes(all[i]) == plains[i]) << all[i];
}

// The default password never stands in for the strong container: an encryption stops before
// any file is sealed, a strong file gets its line while the older files of the batch open.
TEST(StrongJobs, NoDefaultPassword) {
    ASSERT_GCRYPT();
    ScratchDir dir;
    Batch batch(dir);
    const std::string plain = dir.File("plain"), strong = dir.File("strong"), older = dir.File("older");
    WriteText(plain, "plain text");
    WriteBytes(strong, Golden("whole.strong"));
    WriteText(older, "older container");
    // The older container with the default password, as a job given no password seals it.
    batch.Run(older, WALK_ENCRYPT, "");
    ASSERT_EQ(batch.view.Success(), std::vector<std::string>{older + SUFFIX_ENCRYPTED});

    batch.jobs.SetStrong(true);
    batch.Run(plain, WALK_ENCRYPT, "");
    EXPECT_EQ(batch.view.Messages(), std::vector<std::string>{MSG_STRONG_PASSWORD_EMPTY});
    EXPECT_TRUE(batch.view.Success().empty());
    EXPECT_TRUE(batch.jobs.BatchStopped());
    EXPECT_EQ(ReadText(plain), "plain text");
    EXPECT_EQ(batch.jobs.StrongDerivations(), 0);

    batch.Run({strong, older}, WALK_DECRYPT, "");
    EXPECT_EQ(batch.view.Failure(), std::vector<std::string>{strong + SUFFIX_STRONG_NO_PASSWORD});
    EXPECT_EQ(batch.view.Success(), std::vector<std::string>{older + SUFFIX_DECRYPTED});
    EXPECT_TRUE(ReadBytes(strong) == Golden("whole.strong"));
    EXPECT_EQ(ReadText(older), "older container");
}

}  // namespace
