// The lock of the private folder never waits on the user: a message box comes only once
// the job has let go of it.
#include <gtest/gtest.h>

#include "platform/file.h"
#include "tests/jobs/job_fixture.h"

namespace {

// Tries the lock, as another copy of the program would, at the moment a message is shown.
class LockTryingView : public CRecordingView {
public:
    explicit LockTryingView(std::string lockPath) : m_lockPath(std::move(lockPath)) {}
    void ShowMessage(const std::string& text) override {
        CRecordingView::ShowMessage(text);
        platform::File other;
        m_attempts.push_back(other.Open(m_lockPath, platform::OpenMode::Lock) ? other.TryLockExclusive()
                                                                              : platform::LockAttempt::Failed);
    }
    std::vector<platform::LockAttempt> m_attempts;

private:
    std::string m_lockPath;
};

TEST(JobLock, AMessageIsShownOnlyOnceTheLockIsLetGo) {
    ScratchDir files;
    ScratchDir privateFolder;
    LockTryingView view(platform::JoinPath(privateFolder.Path(), LOCK_NAME));
    CCryptJobs jobs(view, TEST_DEFAULT_PASSWORD);
    jobs.SetPrivateFolder(privateFolder.Path());
    // A head that does not compress: its message comes from deep inside the job.
    const std::string path = files.File("archive.rar");
    const Bytes noise = RandomBytes(static_cast<size_t>(LARGE_FILE_SIZE) + 11, 5);
    WriteBytes(path, noise);

    jobs.BeginBatch();
    jobs.RunPaths({path}, WALK_ENCRYPT, TEST_PASSWORD);

    EXPECT_EQ(view.Messages(), std::vector<std::string>{MSG_HEAD_TOO_LARGE});
    EXPECT_EQ(view.m_attempts, std::vector<platform::LockAttempt>{platform::LockAttempt::Taken});
    EXPECT_EQ(view.Failure(), std::vector<std::string>{path + SUFFIX_ENCRYPT_FAILED});
    EXPECT_TRUE(ReadBytes(path) == noise);
}

// Whether the owner has to look through the private folder at this hold, as a job does.
bool LooksAtHold(CJobLock& lock, const std::string& folder) {
    EXPECT_TRUE(lock.Hold(folder));
    const bool looks = lock.OthersMayHaveHeld();
    lock.FolderSeen();
    lock.Release();
    return looks;
}

// An owner looks through the private folder again exactly when another held the lock since
// its own last hold, however many holds each makes in a row.
TEST_F(JobTest, AnOwnerOfTheLockLooksAgainOnlyAfterAnotherOwnersHold) {
    CJobLock first(view);
    CJobLock second(view);
    const std::string folder = privateFolder.Path();
    const struct Hold {
        CJobLock* owner;
        bool looks;
    } holds[] = {{&first, true},   {&first, false}, {&first, false}, {&second, true}, {&second, false},
                 {&first, true},   {&first, false}, {&second, true}, {&first, true},  {&second, true}};
    for (size_t i = 0; i < sizeof holds / sizeof holds[0]; ++i)
        EXPECT_EQ(LooksAtHold(*holds[i].owner, folder), holds[i].looks) << "hold " << i;
}

}  // namespace
