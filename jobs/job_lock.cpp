#include "jobs/job_lock.h"

#include "jobs/job_texts.h"
#include "platform/fs.h"

bool CJobLock::OpenFile(const std::string& privateFolder) {
    if (m_file.IsOpen() && privateFolder == m_strFolder) return true;
    Close();
    if (!platform::SecurePrivateFolder(privateFolder)) return false;
    if (!m_file.Open(platform::JoinPath(privateFolder, LOCK_NAME), platform::OpenMode::Lock)) return false;
    m_strFolder = privateFolder;
    return true;
}

bool CJobLock::Hold(const std::string& privateFolder) {
    if (m_nDepth > 0) {
        ++m_nDepth;
        return true;
    }
    if (!OpenFile(privateFolder)) return false;
    if (!m_file.LockExclusive()) {
        Close();
        return false;
    }
    m_nDepth = 1;
    CountHold();
    return true;
}

void CJobLock::CountHold() {
    uint64_t before = 0;
    const bool counted = m_file.CountHold(before);
    if (!counted || !m_bCounted || before != m_nCount) m_bOthersMayHaveHeld = true;
    m_bCounted = counted;
    m_nCount = before + 1;
}

void CJobLock::Release() {
    if (m_nDepth == 0 || --m_nDepth > 0) return;
    m_file.Unlock();
}

void CJobLock::Close() {
    if (m_nDepth > 0) return;
    m_file.Close();
    m_strFolder.clear();
    m_bCounted = false;
    m_bOthersMayHaveHeld = true;
}
