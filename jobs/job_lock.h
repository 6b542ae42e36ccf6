#pragma once
// The lock of the private folder: jobs of two processes that share the folder (two
// copies of the program, or the program and the tool) run one after the other. Taken
// once per job; the system lets it go when the process dies.
#include <string>

#include "platform/file.h"

class CJobLock {
public:
    CJobLock() = default;
    CJobLock(const CJobLock&) = delete;
    CJobLock& operator=(const CJobLock&) = delete;

    // Waits for the lock; nested holds of one owner take it once. False when it cannot be had.
    bool Hold(const std::string& privateFolder);
    void Release();
    bool IsHeld() const { return m_nDepth > 0; }

private:
    platform::File m_file;
    int m_nDepth = 0;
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
