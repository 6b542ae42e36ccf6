// The lock is the lock file at its path: one removed or replaced while held, or between its
// open and its lock, is noticed before the steps it guards.
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdio>

#include "platform/faults.h"
#include "platform/file.h"
#include "tests/jobs/job_fixture.h"

namespace {

using platform::faults::Op;

class LockFileTest : public JobTest {
protected:
    ~LockFileTest() override { platform::faults::Disarm(); }

    std::string LockPath() const { return platform::JoinPath(privateFolder.Path(), LOCK_NAME); }

    // What a user or a cleaning tool does to the lock file while a job holds it.
    static void RemoveLock(void* self) { std::remove(static_cast<LockFileTest*>(self)->LockPath().c_str()); }
    static void ReplaceLock(void* self) {
        const std::string lock = static_cast<LockFileTest*>(self)->LockPath();
        WriteText(lock + ".new", "");
        std::rename((lock + ".new").c_str(), lock.c_str());
    }
};

// Caught before the job's steps; before a head journal is written (none is); between the
// journal and the head write, which would otherwise go on.
TEST_F(LockFileTest, ALockFileRemovedOrReplacedDuringAJobStopsItsFile) {
    const struct Case {
        const char* name;
        size_t size;
        Op op;  // its first call after the hook: where the lock file goes
        void (*action)(void*);
        const char* line;
        bool toldLost;  // a message says the lock file went, once the lock is let go
        bool written;   // anything written at all, a journal included
    } cases[] = {
        {"small file, lock file removed while the journals are looked for", 5000, Op::List, RemoveLock,
         SUFFIX_LOCK_LOST, false, false},
        {"large file, lock file removed as its head is read", static_cast<size_t>(LARGE_FILE_SIZE) + 3, Op::Read,
         RemoveLock, SUFFIX_ENCRYPT_FAILED, true, false},
        {"large file, lock file replaced while its journal is written", static_cast<size_t>(LARGE_FILE_SIZE) + 3,
         Op::Write, ReplaceLock, SUFFIX_ENCRYPT_FAILED, true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = files.File("file");
        const Bytes plain = TextBytes(c.size, 3);
        WriteBytes(path, plain);
        jobs.BeginBatch();
        const size_t messagesBefore = view.Messages().size();
        platform::faults::Disarm();
        platform::faults::Hook(c.op, 1, c.action, this);
        jobs.RunPaths({path}, WALK_ENCRYPT, TEST_PASSWORD);
        EXPECT_EQ(platform::faults::Calls(Op::Write) > 0, c.written);
        platform::faults::Disarm();

        EXPECT_EQ(view.Failure(), std::vector<std::string>{path + c.line});
        EXPECT_EQ(view.Success(), std::vector<std::string>());
        EXPECT_TRUE(ReadBytes(path) == plain);
        ExpectNoTemporaryFiles(path);
        const std::vector<std::string> told(view.Messages().begin() + messagesBefore, view.Messages().end());
        EXPECT_EQ(told, c.toldLost ? std::vector<std::string>{MSG_LOCK_LOST + LockPath()} : std::vector<std::string>());

        // The next job takes the lock anew.
        jobs.BeginBatch();
        jobs.RunPaths({path}, WALK_ENCRYPT, TEST_PASSWORD);
        EXPECT_EQ(view.Success(), std::vector<std::string>{path + SUFFIX_ENCRYPTED});
        jobs.BeginBatch();
        jobs.RunPaths({path}, WALK_DECRYPT, TEST_PASSWORD);
        EXPECT_TRUE(ReadBytes(path) == plain);
    }
}

// What killed jobs left is another copy's, maybe in use, once the lock file is not the one held.
TEST_F(LockFileTest, NothingIsClearedAwayOnceTheLockFileIsGone) {
    const std::string headCopy = platform::JoinPath(privateFolder.Path(), platform::NewOwnName(HEAD_COPY_KIND));
    WriteText(headCopy, "a head");
    platform::faults::Hook(Op::List, 1, RemoveLock, this);
    EXPECT_FALSE(jobs.CompletePendingJournal());
    platform::faults::Disarm();
    EXPECT_EQ(ReadText(headCopy), "a head");
    EXPECT_TRUE(jobs.CompletePendingJournal());
    EXPECT_FALSE(platform::FileExists(headCopy));
}

// Another copy replaces the lock file, then lets go of the one it held, while this one waits
// on it: this one says it waits, notices the file it locked is no longer the lock, and
// takes the one at the path, which a third copy then finds held.
TEST_F(LockFileTest, ALockFileReplacedWhileWaitedForIsTakenAgain) {
    int go[2];
    ASSERT_EQ(::pipe(go), 0);
    platform::File held;
    ASSERT_TRUE(held.Open(LockPath(), platform::OpenMode::Lock));
    ASSERT_TRUE(held.LockExclusive());
    const pid_t child = ::fork();
    if (child == 0) {
        ::close(go[1]);
        char ignored = 0;
        const bool told = ::read(go[0], &ignored, 1) == 1;
        // Long enough for the parent to be waiting on the lock it opened.
        ::usleep(300000);
        ReplaceLock(this);
        ::_exit(told ? 0 : 1);
    }
    held.Close();  // the child's copy of the descriptor keeps the lock until it exits
    ::close(go[0]);
    platform::faults::Disarm();
    CJobLock lock(view);
    ASSERT_EQ(::write(go[1], "g", 1), 1);
    ::close(go[1]);
    ASSERT_TRUE(lock.Hold(privateFolder.Path()));
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);

    EXPECT_EQ(view.Statuses(), std::vector<std::string>{STATUS_WAITING_FOR_OTHER_COPY});
    // A try and a wait on the first file, a try on the second.
    EXPECT_EQ(platform::faults::Calls(Op::Lock), 3);
    EXPECT_TRUE(lock.StillHeld());
    platform::File third;
    ASSERT_TRUE(third.Open(LockPath(), platform::OpenMode::Lock));
    EXPECT_EQ(third.TryLockExclusive(), platform::LockAttempt::Busy);
    lock.Release();
    EXPECT_EQ(third.TryLockExclusive(), platform::LockAttempt::Taken);
}

}  // namespace
