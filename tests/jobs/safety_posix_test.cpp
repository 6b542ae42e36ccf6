// POSIX: what a walk meets besides plain files, links named directly, the file's mode and
// owner through a rewrite, and a private folder that others could write.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <chrono>
#include <filesystem>
#include <future>

#include "jobs/head_journal.h"
#include "platform/faults.h"
#include "platform/system.h"
#include "tests/jobs/job_fixture.h"
#include "tests/support/journal_target.h"

namespace fs = std::filesystem;

namespace {

// Another user's ids, for files this process (root in the test runs) gives away.
const uid_t OTHER_USER = 4242;
const gid_t OTHER_GROUP = 4343;

bool IsRoot() { return ::geteuid() == 0; }

struct stat StatOf(const std::string& path) {
    struct stat info {};
    EXPECT_EQ(0, ::lstat(path.c_str(), &info)) << path;
    return info;
}

// A socket bound to a path: the file stays when the descriptor closes.
bool MakeSocketFile(const std::string& path) {
    const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    if (fd < 0 || path.size() >= sizeof address.sun_path) return false;
    path.copy(address.sun_path, path.size());
    const bool bound = ::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
    ::close(fd);
    return bound;
}

class PosixSafetyTest : public JobTest {
protected:
    ~PosixSafetyTest() override { platform::faults::Disarm(); }
};

// Links, hard links, a pipe, a socket and a folder that cannot be listed each get a line of
// their own and stay as they are; the batch goes on to the plain file after them, and a
// pipe never makes it wait.
TEST_F(PosixSafetyTest, AWalkRewritesOnlyRegularFilesOfOneName) {
    const std::string tree = files.MakeFolder("tree");
    const std::string outside = files.File("outside.txt");
    WriteText(outside, "not in the tree");
    const auto in = [&](const char* name) { return platform::JoinPath(tree, name); };
    const std::string unreadable = files.MakeFolder(platform::JoinPath("tree", "a unreadable"));
    WriteText(platform::JoinPath(unreadable, "inner"), "inner");
    ASSERT_EQ(0, ::symlink(outside.c_str(), in("b link to file").c_str()));
    ASSERT_EQ(0, ::symlink(files.Path().c_str(), in("c link to folder").c_str()));
    ASSERT_EQ(0, ::symlink(in("gone").c_str(), in("d dangling").c_str()));
    WriteText(in("e hard"), "two names");
    ASSERT_EQ(0, ::link(in("e hard").c_str(), in("f hard too").c_str()));
    ASSERT_EQ(0, ::mkfifo(in("g pipe").c_str(), 0644));
    ASSERT_TRUE(MakeSocketFile(in("h socket")));
    WriteText(in("z plain"), "plain");

    // Root lists any folder: the listing of "a unreadable" (the second, after the tree's) fails by the seam.
    if (IsRoot()) {
        platform::faults::Arm(platform::faults::Op::List, 2);
    } else {
        ASSERT_EQ(0, ::chmod(unreadable.c_str(), 0));
    }
    jobs.BeginBatch();
    jobs.RunPaths({tree}, WALK_ENCRYPT, TEST_PASSWORD);
    jobs.EndBatch(WALK_ENCRYPT);
    platform::faults::Disarm();
    ::chmod(unreadable.c_str(), 0755);

    EXPECT_EQ(view.Failure(), (std::vector<std::string>{
                                  unreadable + SUFFIX_FOLDER_UNREADABLE,
                                  in("b link to file") + SUFFIX_LINK,
                                  in("c link to folder") + SUFFIX_LINK,
                                  in("d dangling") + SUFFIX_LINK,
                                  in("e hard") + SUFFIX_HARD_LINKED,
                                  in("f hard too") + SUFFIX_HARD_LINKED,
                                  in("g pipe") + SUFFIX_NOT_REGULAR,
                                  in("h socket") + SUFFIX_NOT_REGULAR,
                              }));
    EXPECT_EQ(view.Success(), (std::vector<std::string>{"-----目录： a unreadable", in("z plain") + " -- 加密成功"}));
    EXPECT_EQ(view.Status(), "加密完成");
    EXPECT_EQ(ReadText(outside), "not in the tree");
    EXPECT_EQ(ReadText(in("e hard")), "two names");
    EXPECT_EQ(ReadText(platform::JoinPath(unreadable, "inner")), "inner");
    EXPECT_TRUE(S_ISLNK(StatOf(in("b link to file")).st_mode));
    EXPECT_TRUE(S_ISFIFO(StatOf(in("g pipe")).st_mode));
    EXPECT_TRUE(S_ISSOCK(StatOf(in("h socket")).st_mode));
}

// The file a walk met is moved away and a link to a file outside the tree put in its name,
// just before each of the job's opens in turn: the outside file never changes, and the job
// says it was replaced or seals the file it checked, wherever that file went.
struct LinkSwap {
    std::string path;
    std::string moved;
    std::string outside;
    bool done = false;
};

void SwapForLink(void* context) {
    auto* swap = static_cast<LinkSwap*>(context);
    swap->done = true;
    ::rename(swap->path.c_str(), swap->moved.c_str());
    ::symlink(swap->outside.c_str(), swap->path.c_str());
}

TEST_F(PosixSafetyTest, AFileSwappedForALinkDuringItsJobLeavesTheLinksTargetAlone) {
    int refused = 0;
    for (int nth = 1;; ++nth) {
        SCOPED_TRACE(nth);
        const std::string tree = files.MakeFolder("tree" + std::to_string(nth));
        LinkSwap swap{platform::JoinPath(tree, "doc.txt"), files.File("moved" + std::to_string(nth)),
                            files.File("outside" + std::to_string(nth))};
        WriteText(swap.path, "in the tree");
        WriteText(swap.outside, "outside the tree");
        ASSERT_EQ(0, ::chmod(swap.outside.c_str(), 0644));
        jobs.BeginBatch();
        platform::faults::Hook(platform::faults::Op::Open, nth, SwapForLink, &swap);
        jobs.RunPaths({tree}, WALK_ENCRYPT, TEST_PASSWORD);
        platform::faults::Disarm();

        EXPECT_EQ(ReadText(swap.outside), "outside the tree");
        EXPECT_EQ(StatOf(swap.outside).st_mode & 07777, 0644u);
        EXPECT_EQ(OwnFilesIn(tree), std::vector<std::string>());
        const std::vector<std::string> failure = view.Failure();
        if (!swap.done) {
            // Past the job's last open: nothing swapped, the file sealed in place.
            EXPECT_TRUE(jobs.IsEncryptedFile(swap.path));
            break;
        }
        if (view.Success() == std::vector<std::string>{swap.path + " -- 加密成功"}) {
            // The swap came after the file's last open: the file the job checked is sealed.
            EXPECT_TRUE(jobs.IsEncryptedFile(swap.moved));
        } else {
            EXPECT_TRUE(failure == std::vector<std::string>{swap.path + SUFFIX_REPLACED_MEANWHILE} ||
                        failure == std::vector<std::string>{swap.path + SUFFIX_ENCRYPT_FAILED} ||
                        failure == std::vector<std::string>{swap.path + SUFFIX_LINK})
                << (failure.empty() ? "no line" : failure[0]);
            EXPECT_EQ(ReadText(swap.moved), "in the tree");
            ++refused;
            std::printf("swapped before open %d: %s\n", nth, failure.empty() ? "no line" : failure[0].c_str());
        }
    }
    EXPECT_GT(refused, 0);
}

// A walk's job reaches its file through the folder's handle, but the record of its temporary
// file, read by a later process, names the folder where it lies.
struct RecordRead {
    std::string privateFolder;
    std::vector<std::string> firstLines;
};

void ReadRecords(void* context) {
    auto* read = static_cast<RecordRead*>(context);
    for (const std::string& name : NamesIn(read->privateFolder)) {
        if (!platform::IsOwnName(name, TEMP_RECORD_KIND)) continue;
        const std::string text = ReadText(platform::JoinPath(read->privateFolder, name));
        read->firstLines.push_back(text.substr(0, text.find('\n')));
    }
}

TEST_F(PosixSafetyTest, TheRecordOfAWalksTemporaryFileNamesItsRealFolder) {
    const std::string tree = files.MakeFolder("tree");
    WriteText(platform::JoinPath(tree, "doc.txt"), "in the tree");
    RecordRead read{privateFolder.Path(), {}};
    // At the swap, the temporary file and its record both exist.
    platform::faults::Hook(platform::faults::Op::Rename, 1, ReadRecords, &read);
    jobs.BeginBatch();
    jobs.RunPaths({tree}, WALK_ENCRYPT, TEST_PASSWORD);
    platform::faults::Disarm();

    EXPECT_EQ(view.Success(), std::vector<std::string>{platform::JoinPath(tree, "doc.txt") + " -- 加密成功"});
    ASSERT_EQ(read.firstLines.size(), 1u);
    const std::string folder = platform::ResolvedPath(tree) + "/";
    const std::string& recorded = read.firstLines[0];
    EXPECT_EQ(recorded.compare(0, folder.size(), folder), 0) << recorded;
    EXPECT_TRUE(CFileCipher::IsTemporaryName(recorded.substr(folder.size()))) << recorded;
}

// A link named directly is the user's choice: its target is sealed where it is, small or
// large, and the link stays a link.
TEST_F(PosixSafetyTest, ALinkNamedDirectlyRewritesItsTargetAndStaysALink) {
    const std::string targets = files.MakeFolder("elsewhere");
    for (const size_t size : {size_t{5000}, static_cast<size_t>(LARGE_FILE_SIZE)}) {
        SCOPED_TRACE(size);
        const std::string target = platform::JoinPath(targets, "file" + std::to_string(size));
        const std::string link = files.File("link" + std::to_string(size));
        const Bytes plain = TextBytes(size, 3);
        WriteBytes(target, plain);
        ASSERT_EQ(0, ::symlink(target.c_str(), link.c_str()));

        jobs.BeginBatch();
        jobs.RunPaths({link}, WALK_ENCRYPT, TEST_PASSWORD);
        EXPECT_EQ(view.Success(), std::vector<std::string>{link + " -- 加密成功"});
        EXPECT_TRUE(jobs.IsEncryptedFile(target));
        EXPECT_TRUE(S_ISLNK(StatOf(link).st_mode));
        jobs.BeginBatch();
        jobs.RunPaths({link}, WALK_DECRYPT, TEST_PASSWORD);
        EXPECT_EQ(view.Success(), std::vector<std::string>{link + " -- 解密成功!"});
        EXPECT_TRUE(ReadBytes(target) == plain);
        EXPECT_TRUE(S_ISLNK(StatOf(link).st_mode));
        EXPECT_EQ(OwnFilesIn(targets), std::vector<std::string>());
    }
}

// A head is written in place, so every name of a large file sees it: such a file is encrypted
// and decrypted by any of its names. A small one would be rewritten under one name alone, in
// either direction: refused, unchanged.
TEST_F(PosixSafetyTest, HardLinkedFilesAreRewrittenOnlyInPlace) {
    const std::string large = files.File("large");
    const std::string largeToo = files.File("large too");
    const Bytes largePlain = TextBytes(static_cast<size_t>(LARGE_FILE_SIZE), 11);
    WriteBytes(large, largePlain);
    ASSERT_EQ(0, ::link(large.c_str(), largeToo.c_str()));
    jobs.BeginBatch();
    jobs.RunPaths({large, largeToo}, WALK_ENCRYPT, TEST_PASSWORD);
    EXPECT_EQ(view.Success(), std::vector<std::string>{large + SUFFIX_ENCRYPTED});
    EXPECT_EQ(view.Failure(), std::vector<std::string>{largeToo + SUFFIX_ALREADY_ENCRYPTED});
    EXPECT_TRUE(jobs.IsEncryptedFile(largeToo));
    jobs.BeginBatch();
    jobs.RunPaths({largeToo}, WALK_DECRYPT, TEST_PASSWORD);
    EXPECT_EQ(view.Success(), std::vector<std::string>{largeToo + SUFFIX_DECRYPTED});
    EXPECT_TRUE(ReadBytes(large) == largePlain);
    EXPECT_EQ(StatOf(large).st_nlink, 2u);

    const std::string small = files.File("small");
    const std::string smallToo = files.File("small too");
    WriteText(small, "a small file");
    jobs.BeginBatch();
    jobs.RunPaths({small}, WALK_ENCRYPT, TEST_PASSWORD);
    const Bytes sealed = ReadBytes(small);
    ASSERT_EQ(0, ::link(small.c_str(), smallToo.c_str()));
    jobs.BeginBatch();
    jobs.RunPaths({smallToo}, WALK_DECRYPT, TEST_PASSWORD);
    EXPECT_EQ(view.Failure(), std::vector<std::string>{smallToo + SUFFIX_HARD_LINKED});
    EXPECT_TRUE(ReadBytes(small) == sealed);
    ASSERT_EQ(0, ::unlink(small.c_str()));
    WriteText(small, "plain again");
    ASSERT_EQ(0, ::unlink(smallToo.c_str()));
    ASSERT_EQ(0, ::link(small.c_str(), smallToo.c_str()));
    jobs.BeginBatch();
    jobs.RunPaths({small}, WALK_ENCRYPT, TEST_PASSWORD);
    EXPECT_EQ(view.Failure(), std::vector<std::string>{small + SUFFIX_HARD_LINKED});
    EXPECT_EQ(ReadText(smallToo), "plain again");
    ExpectNoTemporaryFiles(small);
}

// A rewrite gives the new file the old one's mode and, where the process may, its owner and group.
TEST_F(PosixSafetyTest, ModeAndOwnerComeThroughEncryptionAndDecryption) {
    const struct {
        const char* name;
        mode_t mode;
        bool foreign;
    } cases[] = {
        {"secret", 0600, false},
        {"tool", 0755, false},
        {"shared", 0640, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Only root may give a file away.
        if (c.foreign && !IsRoot()) continue;
        const std::string path = files.File(c.name);
        WriteText(path, std::string("content of ") + c.name);
        ASSERT_EQ(0, ::chmod(path.c_str(), c.mode));
        if (c.foreign) {
            ASSERT_EQ(0, ::chown(path.c_str(), OTHER_USER, OTHER_GROUP));
        }
        const struct stat before = StatOf(path);
        for (const WalkMode mode : {WALK_ENCRYPT, WALK_DECRYPT}) {
            jobs.BeginBatch();
            jobs.RunPaths({path}, mode, TEST_PASSWORD);
            ASSERT_EQ(view.Failure(), std::vector<std::string>());
            const struct stat after = StatOf(path);
            EXPECT_EQ(after.st_mode & 07777, c.mode);
            EXPECT_EQ(after.st_uid, before.st_uid);
            EXPECT_EQ(after.st_gid, before.st_gid);
        }
        EXPECT_EQ(ReadText(path), std::string("content of ") + c.name);
    }
}

// The temporary file has the file's mode from its first byte on: never more open than the
// file, whatever the process's umask or the folder would give a new file.
TEST_F(PosixSafetyTest, TheTemporaryFileHasTheFilesModeFromItsFirstByte) {
    const std::string path = files.File("public.txt");
    WriteText(path, "public");
    ASSERT_EQ(0, ::chmod(path.c_str(), 0604));
    struct Watch {
        std::string folder;
        std::vector<std::pair<int64_t, mode_t>> seen;  // the temporary file's length and mode, at each write
    } watch{files.Path(), {}};
    static void (*const look)(void*) = [](void* context) {
        auto* w = static_cast<Watch*>(context);
        for (const std::string& name : OwnFilesIn(w->folder)) {
            const struct stat info = StatOf(platform::JoinPath(w->folder, name));
            w->seen.emplace_back(info.st_size, info.st_mode & 07777);
        }
        platform::faults::Hook(platform::faults::Op::Write, 1, look, w);
    };
    const mode_t umask = ::umask(0077);
    platform::faults::Hook(platform::faults::Op::Write, 1, look, &watch);
    jobs.EncryptOneFile(path, TEST_PASSWORD);
    platform::faults::Disarm();
    ::umask(umask);
    EXPECT_EQ(view.Success(), std::vector<std::string>{path + " -- 加密成功"});
    // The last write seen while the file was still empty is its first byte's.
    size_t first = watch.seen.size();
    for (size_t i = 0; i < watch.seen.size(); ++i)
        if (watch.seen[i].first == 0) first = i;
    ASSERT_LT(first, watch.seen.size()) << "no write into the temporary file was seen";
    for (size_t i = first; i < watch.seen.size(); ++i) EXPECT_EQ(watch.seen[i].second, 0604u) << "at write " << i;
    EXPECT_EQ(StatOf(path).st_mode & 0777, 0604u);
}

// A private folder that others could write is taken back, and what they may have planted is
// never followed or applied: a link in a head copy's name, a journal of another user's, a
// journal others could have written, a link in the lock's name.
TEST_F(PosixSafetyTest, WhatOthersPlantedInThePrivateFolderIsNeverUsed) {
    const std::string victim = files.File("victim.bin");
    const Bytes victimBytes = TextBytes(1000000, 5);
    WriteBytes(victim, victimBytes);
    const std::string mine = files.File("mine.bin");
    const Bytes mineBytes = TextBytes(1000000, 6);
    WriteBytes(mine, mineBytes);
    ASSERT_EQ(0, ::chmod(privateFolder.Path().c_str(), 0777));

    // A journal that would write zeros over the victim's head.
    const Bytes zeros(HEAD_SIZE, 0);
    const auto plantJournal = [&](mode_t mode, bool foreign) {
        const std::string journalPath = privateFolder.File(platform::NewOwnName(JOURNAL_KIND));
        CHeadJournal journal(journalPath);
        EXPECT_TRUE(journal.Write(JournalTargetOf(victim), zeros.data(), victimBytes.data(), HEAD_SIZE));
        EXPECT_EQ(0, ::chmod(journalPath.c_str(), mode));
        if (foreign) {
            EXPECT_EQ(0, ::chown(journalPath.c_str(), OTHER_USER, OTHER_GROUP));
        }
        return journalPath;
    };
    const std::string othersJournal = plantJournal(0600, true);
    const std::string writableJournal = plantJournal(0666, false);
    const std::string plantedCopy = privateFolder.File(platform::NewOwnName(HEAD_COPY_KIND));
    ASSERT_EQ(0, ::symlink(victim.c_str(), plantedCopy.c_str()));

    jobs.BeginBatch();
    jobs.RunPaths({mine}, WALK_ENCRYPT, TEST_PASSWORD);
    EXPECT_EQ(view.Success(), std::vector<std::string>{mine + " -- 加密成功"});
    // Each kept journal is told once, by its own path (whose file it is for cannot be trusted).
    EXPECT_EQ(view.Failure().size(), 2u);
    for (const std::string& line : view.Failure()) EXPECT_NE(line.find(SUFFIX_JOURNAL_KEPT), std::string::npos) << line;
    EXPECT_TRUE(ReadBytes(victim) == victimBytes);
    EXPECT_TRUE(fs::exists(othersJournal));
    EXPECT_TRUE(fs::exists(writableJournal));
    EXPECT_TRUE(fs::is_symlink(plantedCopy));
    EXPECT_EQ(StatOf(privateFolder.Path()).st_mode & 0777, 0700u);
    jobs.BeginBatch();
    jobs.RunPaths({mine}, WALK_DECRYPT, TEST_PASSWORD);
    EXPECT_EQ(view.Failure(), std::vector<std::string>());
    EXPECT_TRUE(ReadBytes(mine) == mineBytes);

    // The lock is never taken through a link.
    fs::remove(privateFolder.File(LOCK_NAME));
    ASSERT_EQ(0, ::symlink(victim.c_str(), privateFolder.File(LOCK_NAME).c_str()));
    CRecordedJobs other(privateFolder.Path());
    other.jobs.EncryptOneFile(mine, TEST_PASSWORD);
    EXPECT_EQ(other.view.Failure(), std::vector<std::string>{mine + SUFFIX_NOT_LOCKED + LOCK_REASON_SEPARATOR +
                                                              privateFolder.File(LOCK_NAME) + LOCK_FILE_FAILED +
                                                              platform::ErrorText(ELOOP)});
    EXPECT_TRUE(ReadBytes(victim) == victimBytes);
    EXPECT_TRUE(ReadBytes(mine) == mineBytes);
}

// A journal applies to its own file only: its path and identity, from any working folder.
// One that no longer matches is kept and told once; its file waits, other files go on.
TEST_F(PosixSafetyTest, AJournalTouchesOnlyTheFileItWasWrittenFor) {
    const std::string first = files.MakeFolder("first");
    const std::string second = files.MakeFolder("second");
    const Bytes original = TextBytes(1000000, 7);
    const Bytes newHead(HEAD_SIZE, 0xAB);
    const std::string path = platform::JoinPath(first, "movie.mkv");
    const std::string sameName = platform::JoinPath(second, "movie.mkv");
    WriteBytes(path, original);
    WriteBytes(sameName, original);

    // A job in the first folder, given a relative name, killed halfway through its head write.
    const fs::path startedIn = fs::current_path();
    fs::current_path(first);
    const std::string journalPath = privateFolder.File(platform::NewOwnName(JOURNAL_KIND));
    {
        CHeadJournal journal(journalPath);
        ASSERT_TRUE(journal.Write(JournalTargetOf("movie.mkv"), original.data(), newHead.data(), HEAD_SIZE));
    }
    Bytes torn = original;
    std::fill(torn.begin(), torn.begin() + 8192, 0xAB);
    WriteBytes(path, torn);
    Bytes tornSecond = original;
    std::fill(tornSecond.begin(), tornSecond.begin() + 8192, 0xAB);
    WriteBytes(sameName, tornSecond);

    // The next run, from the second folder with the same relative name: only the first file is put back.
    fs::current_path(second);
    const std::string other = platform::JoinPath(second, "other.txt");
    WriteText(other, "other");
    jobs.EncryptOneFile("other.txt", TEST_PASSWORD);
    fs::current_path(startedIn);
    EXPECT_TRUE(ReadBytes(path) == original);
    EXPECT_TRUE(ReadBytes(sameName) == tornSecond);
    EXPECT_FALSE(fs::exists(journalPath));
    EXPECT_EQ(view.Success(), std::vector<std::string>{"other.txt -- 加密成功"});

    // A journal whose file was replaced by another of the same name and length is told once
    // and set aside, and the new file is a file like any other.
    {
        CHeadJournal journal(journalPath);
        ASSERT_TRUE(journal.Write(JournalTargetOf(path), original.data(), newHead.data(), HEAD_SIZE));
    }
    fs::remove(path);
    const Bytes replacement = TextBytes(original.size(), 8);
    WriteBytes(path, replacement);
    jobs.BeginBatch();
    jobs.RunPaths({other, path, other}, WALK_DECRYPT, TEST_PASSWORD);
    const std::string aside = journalPath.substr(0, journalPath.size() - 7) + JOURNAL_SET_ASIDE_KIND;
    EXPECT_EQ(view.Failure(), (std::vector<std::string>{path + SUFFIX_JOURNAL_KEPT + aside + JOURNAL_SET_ASIDE_ADVICE}));
    EXPECT_EQ(view.Success(),
              (std::vector<std::string>{other + " -- 解密成功!", path + " -- 未加密", other + " -- 未加密"}));
    EXPECT_TRUE(ReadBytes(path) == replacement);
    EXPECT_FALSE(fs::exists(journalPath));
    EXPECT_TRUE(fs::exists(aside));
}

// A file that becomes a pipe after its kind was checked, at any open of the job after that
// check: each open takes it at once and refuses it, and the pipe stays as it is. An open
// after the sealed file took its name (the record of its temporary file cleared) finds the
// job done.
TEST_F(PosixSafetyTest, AFileThatBecomesAPipeAfterItsCheckNeverMakesTheJobWait) {
    struct Swap {
        std::string path;
        bool done = false;
        bool sealedBefore = false;
    };
    const std::string path = files.File("turns into a pipe.txt");
    for (int open = 1;; ++open) {
        SCOPED_TRACE("open " + std::to_string(open));
        ASSERT_LT(open, 20) << "the hook never stopped firing";
        WriteText(path, "plain at first");
        Swap swap{path};
        jobs.BeginBatch();
        platform::faults::Hook(platform::faults::Op::Open, open, [](void* context) {
            auto* s = static_cast<Swap*>(context);
            s->sealedBefore = ReadText(s->path) != "plain at first";
            s->done = ::unlink(s->path.c_str()) == 0 && ::mkfifo(s->path.c_str(), 0600) == 0;
        }, &swap);
        std::future<void> job = std::async(std::launch::async, [&] { jobs.EncryptOneFile(path, TEST_PASSWORD); });
        bool waited = false;
        while (job.wait_for(waited ? std::chrono::milliseconds(100) : std::chrono::seconds(10)) !=
               std::future_status::ready) {
            waited = true;
            // A writer lets a reader that waits on the pipe go.
            const int writer = ::open(path.c_str(), O_WRONLY | O_NONBLOCK);
            if (writer >= 0) ::close(writer);
        }
        platform::faults::Disarm();
        EXPECT_FALSE(waited) << "the job waited on the pipe";
        if (!swap.done) {
            // Past the job's last open: the file stayed plain and was sealed.
            EXPECT_GT(open, 2);
            EXPECT_EQ(view.Success(), std::vector<std::string>{path + " -- 加密成功"});
            break;
        }
        if (swap.sealedBefore)
            EXPECT_EQ(view.Success(), std::vector<std::string>{path + " -- 加密成功"});
        else
            EXPECT_TRUE(view.Success().empty());
        EXPECT_TRUE(S_ISFIFO(StatOf(path).st_mode));
        ASSERT_EQ(0, ::unlink(path.c_str()));
    }
}

}  // namespace
