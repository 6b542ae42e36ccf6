#include "jobs/job_lock.h"

#include "jobs/job_texts.h"
#include "platform/fs.h"

bool CJobLock::Hold(const std::string& privateFolder) {
    if (m_nDepth > 0) {
        ++m_nDepth;
        return true;
    }
    if (!platform::SecurePrivateFolder(privateFolder)) return false;
    if (!m_file.Open(platform::JoinPath(privateFolder, LOCK_NAME), platform::OpenMode::Lock)) return false;
    if (!m_file.LockExclusive()) {
        m_file.Close();
        return false;
    }
    m_nDepth = 1;
    return true;
}

void CJobLock::Release() {
    if (m_nDepth == 0 || --m_nDepth > 0) return;
    m_file.Unlock();
    m_file.Close();
}
