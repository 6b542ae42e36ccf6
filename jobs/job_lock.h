#pragma once
// The lock of the private folder: jobs of two processes that share the folder (two
// copies of the program, or the program and the tool) run one after the other. Taken
// once per job; the system lets it go when the process dies.
#include <cstdint>
#include <string>

#include "platform/file.h"

class CJobLock {
public:
    CJobLock() = default;
    CJobLock(const CJobLock&) = delete;
    CJobLock& operator=(const CJobLock&) = delete;

    // Waits for the lock; nested holds of one owner take it once. False when it cannot be had.
    // The first hold checks the private folder and opens the lock's file, which later holds
    // keep using until Close.
    bool Hold(const std::string& privateFolder);
    void Release();
    bool IsHeld() const { return m_nDepth > 0; }
    // Lets the lock's file go (at the end of a batch): the next hold checks the folder again.
    void Close();
    // Whether another owner may have held the lock, and so left files in the private folder,
    // since this owner last looked through it (FolderSeen): so until the first look after an open.
    bool OthersMayHaveHeld() const { return m_bOthersMayHaveHeld; }
    // The holder has looked through the private folder.
    void FolderSeen() { m_bOthersMayHaveHeld = !m_bCounted; }

private:
    bool OpenFile(const std::string& privateFolder);
    // Every hold adds one to the count the lock's file keeps; a count other than the one
    // this owner's last hold left tells of another owner's hold in between.
    void CountHold();

    platform::File m_file;
    std::string m_strFolder;
    int m_nDepth = 0;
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
