#include "jobs/crypt_jobs.h"

#include <utility>

#include "crypto/strong_batch.h"
#include "jobs/job_cipher.h"
#include "platform/fs.h"
#include "platform/system.h"

CCryptJobs::CCryptJobs(IJobView& view, std::string defaultPassword)
    : m_strDefaultPassword(std::move(defaultPassword)), m_lock(view), m_lockAwareView(view, m_lock),
      m_flushedLines(m_lockAwareView), m_orderedView(m_flushedLines, [this] { FinishHeadJobs(); }),
      m_view(m_orderedView) {
    PlanHeadJobs();
    // Lines already done are shown before this copy waits for another.
    m_lock.BeforeWaiting([this] { m_flushedLines.Settle(); });
}

CCryptJobs::~CCryptJobs() = default;

void CCryptJobs::BeginBatch() {
    FinishHeadJobs();
    // Each batch checks the private folder and looks for journals anew, and counts its CPUs.
    PlanHeadJobs();
    m_lock.Close();
    m_bBatchStopped = false;
    m_strongBatch.reset();
    m_nLastDerivations = 0;
    m_bUserStopped = false;
    m_nSuccessCount = 0;
    m_view.ClearList(LIST_SUCCESS);
    m_view.ClearList(LIST_FAIL);
}

void CCryptJobs::RunFiles(const std::vector<std::string>& paths, WalkMode mode, const std::string& password) {
    const CJobsCall call(*this);
    for (const std::string& path : paths) {
        if (m_bBatchStopped || UserStopped()) break;
        if (RemovedAsLeftover(path)) {
            // A killed job's temporary file, named directly: nothing of the user's to rewrite.
        } else {
            RunFileJob(path, password, mode == WALK_ENCRYPT ? &CCryptJobs::EncryptTarget : &CCryptJobs::DecryptTarget);
        }
        m_view.FileJobDone();
    }
    FinishHeadJobs();
}

void CCryptJobs::RunPaths(const std::vector<std::string>& paths, WalkMode mode, const std::string& password) {
    const CJobsCall call(*this);
    for (const std::string& path : paths) {
        if (m_bBatchStopped || UserStopped()) return;
        // A path that names nothing stops the batch in either direction, as an unreadable file
        // stops an encryption: decrypting it would only report it as not encrypted.
        if (!platform::FileExists(path)) {
            StopBatch(path, platform::LastErrorCode());
            return;
        }
        if (platform::IsFolder(path))
            WalkFolder(path, mode, password);
        else
            RunFiles({path}, mode, password);
    }
}

void CCryptJobs::EndBatch(WalkMode mode) {
    FinishHeadJobs();
    m_flushedLines.Settle();
    m_nLastDerivations = StrongDerivations();
    m_strongBatch.reset();
    // The lock's file is kept from job to job of a batch only.
    m_lock.Close();
    if (m_bBatchStopped) return;
    if (m_bUserStopped)
        m_view.SetStatusText(CLOSING_TEXT_STOPPED);
    else
        m_view.SetStatusText(mode == WALK_ENCRYPT ? CLOSING_TEXT_ENCRYPT : CLOSING_TEXT_DECRYPT);
}

bool CCryptJobs::UserStopped() {
    if (!m_bUserStopped && m_view.StopRequested()) m_bUserStopped = true;
    return m_bUserStopped;
}

void CCryptJobs::StopBatch(const std::string& path, unsigned errorCode) {
    m_view.ShowMessage(path + ": " + platform::ErrorText(errorCode));
    m_bBatchStopped = true;
}

const std::string& CCryptJobs::PasswordOrDefault(const std::string& password) const {
    return password.empty() ? m_strDefaultPassword : password;
}

const std::string& CCryptJobs::PrivateFolder() {
    // Found when a job first needs it; made, and checked, when the lock is taken.
    if (m_strPrivateFolder.empty()) m_strPrivateFolder = platform::DefaultPrivateFolder();
    return m_strPrivateFolder;
}

std::string CCryptJobs::PasswordTag(const std::string& password) {
    CJobCipher cipher;
    return cipher.PasswordTag(password);
}
