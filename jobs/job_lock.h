#pragma once
// The lock of the private folder: jobs of two processes that share the folder (two
// copies of the program, or the program and the tool) run one after the other. Taken
// once per job; the system lets it go when the process dies.
//
// The system locks an open file, not a name: a lock file removed or replaced while held
// would let the next copy lock another file. So the lock is checked by identity when taken
// (the file open is the one at its path) and again before the steps it guards.
#include <cstdint>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "jobs/job_view.h"
#include "platform/file.h"
#include "platform/fs.h"

class CJobLock {
public:
    // view: where the lock says that it waits, and where the messages it held back go.
    explicit CJobLock(IJobView& view) : m_view(view) {}
    CJobLock(const CJobLock&) = delete;
    CJobLock& operator=(const CJobLock&) = delete;

    // Waits for the lock, saying so once it has to; nested holds of one owner take it once.
    // False when it cannot be had (WhyNotHeld says why). The first hold checks the private
    // folder and opens the lock's file, which later holds keep using until Close.
    bool Hold(const std::string& privateFolder);
    void Release();
    bool IsHeld() const { return m_nDepth > 0; }
    // Lets the lock's file go (at the end of a batch): the next hold checks the folder again,
    // and volumes known by folder are asked again.
    void Close();
    // Whether the file locked is still the lock file at its path. Once it is not, the lock
    // keeps nobody out: false until it is let go and taken anew.
    bool StillHeld();
    // The private folder or lock file that stood in the way of the last Hold, and why.
    std::string WhyNotHeld() const;
    // Runs `action` before the lock says that it waits for another holder.
    void BeforeWaiting(std::function<void()> action) { m_beforeWaiting = std::move(action); }
    // A modal message never waits for the user's OK with the lock held, or every other
    // copy would wait as long: one asked for while held is shown once it is let go.
    void ShowMessage(const std::string& text);
    // Whether another owner may have held the lock, and so left files in the private folder,
    // since this owner last looked through it (FolderSeen): so until the first look after an open.
    bool OthersMayHaveHeld() const { return m_bOthersMayHaveHeld; }
    // The holder has looked through the private folder.
    void FolderSeen() { m_bOthersMayHaveHeld = !m_bCounted; }

private:
    // The private folder checked and the lock's file open, once per batch.
    bool OpenFile(const std::string& privateFolder);
    // Locks the open file, waiting for another holder; false on an error.
    bool LockFile();
    // A hold that finds a count other than the one this owner's last hold left (another
    // owner's hold in between) adds one to the count the lock's file keeps.
    void CountHold();
    void CloseFile();

    IJobView& m_view;
    std::function<void()> m_beforeWaiting;
    platform::File m_file;
    std::string m_strFolder;
    std::string m_path;
    int m_nDepth = 0;
    bool m_bLost = false;
    platform::PrivateFolderCheck m_folderCheck;
    unsigned m_nError = 0;  // the system's code when the lock file failed; 0: replaced on every try
    std::vector<std::string> m_heldMessages;
    bool m_bCounted = false;  // m_nCount is what the file holds since this owner's last hold
    uint64_t m_nCount = 0;
    bool m_bOthersMayHaveHeld = true;
};

// One hold of the lock for one scope.
class CLockHold {
public:
    CLockHold(CJobLock& lock, const std::string& privateFolder) : m_lock(lock), m_bHeld(lock.Hold(privateFolder)) {}
    ~CLockHold() {
        if (m_bHeld) m_lock.Release();
    }
    CLockHold(const CLockHold&) = delete;
    CLockHold& operator=(const CLockHold&) = delete;

    bool IsHeld() const { return m_bHeld; }

private:
    CJobLock& m_lock;
    bool m_bHeld;
};
