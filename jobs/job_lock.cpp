#include "jobs/job_lock.h"

#include <utility>

#include "jobs/job_texts.h"
#include "platform/system.h"

namespace {

// Each try finds the lock file replaced between its open and its lock; only a program
// that keeps replacing it could make them all fail.
constexpr int LOCK_TRIES = 100;

std::string FolderRefusalText(const platform::PrivateFolderCheck& check) {
    switch (check.refusal) {
        case platform::FolderRefusal::None: break;
        case platform::FolderRefusal::NotAbsolute: return LOCK_FOLDER_NOT_ABSOLUTE;
        case platform::FolderRefusal::CannotMake:
            return LOCK_FOLDER_CANNOT_MAKE + platform::ErrorText(check.error);
        case platform::FolderRefusal::NotAFolder: return LOCK_FOLDER_NOT_A_FOLDER;
        case platform::FolderRefusal::OtherOwner: return LOCK_FOLDER_OTHER_OWNER;
        case platform::FolderRefusal::OthersMayWrite: return LOCK_FOLDER_OTHERS_MAY_WRITE;
        case platform::FolderRefusal::Unreadable:
            return LOCK_FOLDER_UNREADABLE + platform::ErrorText(check.error);
    }
    return std::string();
}

}  // namespace

bool CJobLock::Hold(const std::string& privateFolder) {
    if (m_nDepth > 0) {
        ++m_nDepth;
        return true;
    }
    m_nError = 0;
    for (int attempt = 0; attempt < LOCK_TRIES; ++attempt) {
        if (!OpenFile(privateFolder) || !LockFile()) return false;
        // Removed or replaced between the open and the lock: what is locked is no longer the lock.
        if (m_file.IsAt(m_path)) {
            m_nDepth = 1;
            m_bLost = false;
            CountHold();
            return true;
        }
        CloseFile();
    }
    return false;
}

bool CJobLock::OpenFile(const std::string& privateFolder) {
    if (m_file.IsOpen() && privateFolder == m_strFolder) return true;
    CloseFile();
    m_folderCheck = platform::SecurePrivateFolder(privateFolder);
    if (!m_folderCheck) return false;
    m_path = platform::JoinPath(privateFolder, LOCK_NAME);
    if (!m_file.Open(m_path, platform::OpenMode::Lock)) {
        m_nError = platform::LastErrorCode();
        return false;
    }
    m_strFolder = privateFolder;
    return true;
}

bool CJobLock::LockFile() {
    platform::LockAttempt attempt = m_file.TryLockExclusive();
    if (attempt == platform::LockAttempt::Busy) {
        if (m_beforeWaiting) m_beforeWaiting();
        m_view.ShowWaiting(STATUS_WAITING_FOR_OTHER_COPY);
        attempt = m_file.LockExclusive() ? platform::LockAttempt::Taken : platform::LockAttempt::Failed;
    }
    if (attempt == platform::LockAttempt::Taken) return true;
    m_nError = platform::LastErrorCode();
    CloseFile();
    return false;
}

void CJobLock::CountHold() {
    uint64_t found = 0;
    const bool read = m_file.ReadHoldCount(found);
    // Still the count this owner left: nobody held the lock since, and every other owner's
    // last count is below it already. Counts only grow, so written again it would tell nothing.
    if (read && m_bCounted && found == m_nCount) return;
    m_bOthersMayHaveHeld = true;
    m_nCount = found + 1;
    m_bCounted = read && m_file.WriteHoldCount(m_nCount);
}

bool CJobLock::StillHeld() {
    if (m_nDepth == 0 || m_bLost) return false;
    if (m_file.IsAt(m_path)) return true;
    m_bLost = true;
    return false;
}

void CJobLock::Release() {
    if (m_nDepth == 0 || --m_nDepth > 0) return;
    m_file.Unlock();
    // A file no longer at the lock's path is of no use to the next hold.
    if (m_bLost) CloseFile();
    std::vector<std::string> messages;
    messages.swap(m_heldMessages);
    for (const std::string& text : messages) m_view.ShowMessage(text);
}

void CJobLock::Close() {
    if (m_nDepth > 0) return;
    CloseFile();
    platform::ForgetVolumes();
}

void CJobLock::CloseFile() {
    m_file.Close();
    m_strFolder.clear();
    m_bCounted = false;
    m_bOthersMayHaveHeld = true;
}

void CJobLock::ShowMessage(const std::string& text) {
    if (m_nDepth > 0)
        m_heldMessages.push_back(text);
    else
        m_view.ShowMessage(text);
}

std::string CJobLock::WhyNotHeld() const {
    if (!m_folderCheck) return m_folderCheck.folder + FolderRefusalText(m_folderCheck);
    if (m_nError == 0) return m_path + LOCK_FILE_KEEPS_BEING_REPLACED;
    return m_path + LOCK_FILE_FAILED + platform::ErrorText(m_nError);
}
