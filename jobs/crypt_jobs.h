#pragma once
// The file jobs, batches, result lists and saved logs: the portable base of the main window.
#include <cstdint>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "crypto/file_cipher.h"
#include "jobs/flushed_lines_view.h"
#include "jobs/head_journal.h"
#include "jobs/head_layout.h"
#include "jobs/head_pipeline.h"
#include "jobs/job_lock.h"
#include "jobs/job_texts.h"
#include "jobs/job_view.h"
#include "jobs/lock_aware_view.h"
#include "jobs/ordered_view.h"
#include "jobs/temp_files.h"
#include "platform/fs.h"

class CFileProbe;
class CKeptTimes;
class CStrongBatch;
namespace platform {
class HeldFolder;
}

const int64_t LARGE_FILE_SIZE = 30485760;
const int TAG_LENGTH = 32;

enum SizeClass { SIZE_EMPTY = 0, SIZE_SMALL = 1, SIZE_LARGE = 2, SIZE_UNREADABLE = -1 };
enum WalkMode { WALK_ENCRYPT = 0, WALK_DECRYPT = 1 };

// A log that could not be created stops the save (the failure log is not written after the
// success log); one that was created but not written whole (a full disk) does not, and is
// told when both have been tried.
enum SaveLogResult {
    SAVE_LOG_OK,
    SAVE_LOG_SUCCESS_FAILED,
    SAVE_LOG_FAILURE_FAILED,
    SAVE_LOG_SUCCESS_INCOMPLETE,
    SAVE_LOG_FAILURE_INCOMPLETE
};

class CCryptJobs {
public:
    CCryptJobs(IJobView& view, std::string defaultPassword);
    virtual ~CCryptJobs();

    // crypt_jobs.cpp: batches, the private folder, the password tag.
    // A batch: empties both lists, runs the jobs, sets the closing text unless it stopped.
    // Within one list of files or one folder walk the head jobs of large files overlap
    // (jobs/head_pipeline.h); each of these calls returns with every line of its files given.
    void BeginBatch();
    void RunFiles(const std::vector<std::string>& paths, WalkMode mode, const std::string& password);
    // Files as file jobs, folders walked, in the order given; a path that does not exist stops the batch.
    void RunPaths(const std::vector<std::string>& paths, WalkMode mode, const std::string& password);
    void EndBatch(WalkMode mode);
    bool BatchStopped() const { return m_bBatchStopped; }
    // Encryptions of the next batches seal the strong container; decryption needs no choice.
    void SetStrong(bool strong) { m_bStrong = strong; }
    // Key derivations of the running batch's strong jobs, or of the last batch once it ended.
    int StrongDerivations() const;
    static std::string PasswordTag(const std::string& password);
    // Where the jobs keep their head copies, journals and lock: the user's private folder
    // (platform::DefaultPrivateFolder) unless a test gives another.
    void SetPrivateFolder(const std::string& folder) { m_strPrivateFolder = folder; }
    const std::string& PrivateFolder();
    // True once the view asked the running batch to end; checked between file jobs.
    bool UserStopped();

    // file_job.cpp: one file.
    void EncryptOneFile(const std::string& path, const std::string& password);
    void DecryptOneFile(const std::string& path, const std::string& password);
    bool IsEncryptedFile(const std::string& path);
    int GetSizeClass(const std::string& path);
    // The class of a length; -1 (unknown) is SIZE_UNREADABLE.
    static int SizeClassOf(int64_t length);

    // head_crypt.cpp: large files, and what interrupted head jobs left.
    bool HeadEncrypt(const std::string& path, const std::string& password);
    bool HeadDecrypt(const std::string& path, const std::string& password);
    // Puts back the heads interrupted jobs were writing and removes their copies; false when
    // the lock cannot be had or a journal stays pending (each told once, as a failure line).
    bool CompletePendingJournal();

    // seal_steps.cpp: small files, and the sealing steps the head jobs share.
    int SealFile(const std::string& path, const std::string& password, bool isTemporary);
    // bodyEnd: unseal only the file's first bodyEnd bytes (the container without its tag); -1 all.
    int UnsealFile(const std::string& path, const std::string& password, int64_t bodyEnd = -1);
    // A head's gzip member sealed and unsealed in memory: the bytes SealFile and UnsealFile give
    // a temporary file that holds it.
    int SealMember(const std::vector<uint8_t>& member, const std::string& password, std::vector<uint8_t>& sealed);
    int UnsealMember(const uint8_t* sealed, size_t length, const std::string& password,
                     std::vector<uint8_t>& member);
    void SetSignatureDigits(std::string& text);
    // The digits of a signature's text (padded with zeros to its length), into `digits`.
    static void SignatureDigits(std::string& text, int digits[SIGNATURE_LENGTH]);
    platform::FileTimes SaveFileTimes(const std::string& path);
    void RestoreFileTimes(const std::string& path, const platform::FileTimes& times);
    static std::string SealResultText(int code, bool afterDecryption);

    // folder_walk.cpp
    void WalkFolder(const std::string& folder, WalkMode mode, const std::string& password);

    // result_lists.cpp
    void AddSuccessLine(const std::string& line);
    void AddFailureLine(const std::string& line);
    // The status line of a running batch: its count of success lines.
    void ShowSuccessCount();
    void UpdateListExtent(ListId list, const std::string& line);
    // Writes N + "_Suc" and N + "_Fail": each list's lines, each followed by CR LF.
    SaveLogResult SaveLogs(const std::string& name);
    // The message to show for a failed save; empty for SAVE_LOG_OK.
    static std::string SaveLogMessage(SaveLogResult result);

    int m_nSuccessCount = 0;
    std::string m_strDefaultPassword;
    int m_signatureDigits[SIGNATURE_LENGTH] = {};
    std::string m_strSignatureText;

private:
    // Made before the view the jobs use, which holds messages back while the lock is held,
    // lines while their folder's flush is owed, and lets the head jobs in flight give their
    // lines before any later one.
    CJobLock m_lock;
    CLockAwareView m_lockAwareView;
    CFlushedLinesView m_flushedLines;
    // Records of temporary files for the next file of this call, removed as the outermost returns.
    CIdleRecords m_idleRecords;
    int m_nCallDepth = 0;
    // One call of the jobs: the outermost shows every line it made and removes its idle
    // records as it returns.
    class CJobsCall {
    public:
        explicit CJobsCall(CCryptJobs& jobs) : m_jobs(jobs), m_shown(jobs.m_flushedLines) { ++m_jobs.m_nCallDepth; }
        ~CJobsCall() {
            if (--m_jobs.m_nCallDepth == 0) m_jobs.m_idleRecords.RemoveAll();
        }
        CJobsCall(const CJobsCall&) = delete;
        CJobsCall& operator=(const CJobsCall&) = delete;

    private:
        CCryptJobs& m_jobs;
        CLinesShownOnReturn m_shown;
    };
    COrderedView m_orderedView;

protected:
    IJobView& m_view;
    bool m_bBatchStopped = false;
    bool m_bUserStopped = false;

private:
    // crypt_jobs.cpp
    const std::string& PasswordOrDefault(const std::string& password) const;
    void StopBatch(const std::string& path, unsigned errorCode);

    // file_job.cpp. `path` is the file as the job received it, for its line; `target` the
    // file it works on (a link named directly leads to it).
    bool RefusedKind(const std::string& path, const platform::EntryInfo& entry);
    // Whether the probe opened another file than the one the job checked; told.
    bool RefusedAnotherFile(const std::string& path, const std::string& target, CFileProbe& probe);
    // Whether target has other names, which only a head job (written in place) keeps right; told.
    bool RefusedHardLinks(const std::string& path, const std::string& target);
    // The same, with the names counted on a file the job holds open.
    bool RefusedHardLinks(const std::string& path, uint64_t links);
    // A file job on the file a path leads to (itself, or a link's target), under the lock.
    using TargetJob = void (CCryptJobs::*)(const std::string& path, const std::string& target,
                                           const std::string& password);
    void RunFileJob(const std::string& path, const std::string& givenPassword, TargetJob job);
    // The same on a file already resolved and looked at (as a walk finds it); target is an
    // entry of folder when one is given, looked at there again, and the folder stays held
    // while a head job of that file is in flight.
    void RunFileJobOn(const std::string& path, const std::string& target, const platform::EntryInfo& entry,
                      const std::string& givenPassword, TargetJob job,
                      const std::shared_ptr<const platform::HeldFolder>& folder = nullptr);
    void EncryptTarget(const std::string& path, const std::string& target, const std::string& password);
    void DecryptTarget(const std::string& path, const std::string& target, const std::string& password);
    void DecryptHeadForm(const std::string& path, const std::string& target, const std::string& password,
                         const CKeptTimes& times, CFileProbe& probe);
    void DecryptContainer(const std::string& path, const std::string& target, const std::string& password,
                          const std::string& signature, const std::string& tag, const CKeptTimes& times,
                          CFileProbe& probe);

    // strong_jobs.cpp: the strong container's file jobs, with the batch's keys.
    void EncryptStrong(const std::string& path, const std::string& target, const std::string& password,
                       bool wasReadOnly, const CKeptTimes& times);
    // writable: neither read-only nor held by another program when the job looked.
    void DecryptStrong(const std::string& path, const std::string& target, const std::string& password,
                       const CKeptTimes& times, bool writable);
    // The batch's keys, made on its first strong job; null (told) when the password has no bytes.
    CStrongBatch* StrongBatch(const std::string& path, const std::string& password);
    // The batch's sealing key, made before its first seal under the status that says so; the
    // count line comes back when it is done. A StrongResult.
    int MakeSealingKey(CStrongBatch& batch);
    // The line or message of a strong job that did not succeed.
    void TellStrongFailure(const std::string& path, int code, bool encrypting);
    // strong_head_job.cpp: the strong head form written in place under the lock and a journal
    // that holds sealed bytes only. A StrongResult; SC_HEAD_DOES_NOT_FIT when the head's
    // member is too long for it, before anything is written.
    int SealStrongHead(const std::string& path, CStrongBatch& batch, const platform::FileTimes& times);
    int OpenStrongHead(const std::string& path, CStrongBatch& batch, const platform::FileTimes& times);

    // head_crypt.cpp: a head job in two halves. The new head is made (read, compressed and
    // sealed, or unsealed and inflated) on any thread, from what the job holds alone; then it
    // is written, with its journal, and the job's line given, on the batch's thread.
    struct HeadWork;
    HeadWork NewHeadWork(bool encrypting, const std::string& password, unsigned cpus);
    std::vector<uint8_t> SpareHeadBuffer();
    void KeepHeadBuffers(HeadWork& work);
    static void MakeHead(const std::string& path, HeadWork& work);
    bool WriteMadeHead(const std::string& path, const HeadWork& work, bool wasReadOnly,
                       const platform::FileTimes& times);
    // The head job of a file the checks let through, in flight until its turn to be written.
    void QueueHeadJob(const std::string& path, const std::string& target, const std::string& password,
                      bool encrypting, bool wasReadOnly, const CKeptTimes& times);
    void FinishHeadJob(const std::string& path, const std::string& target, const HeadWork& work, bool wasReadOnly,
                       const CKeptTimes& times);
    // Writes every head in flight, with its line.
    void FinishHeadJobs();
    // How many heads may be in flight, and how many CPUs the next one's blocks get, from the
    // CPUs this process may use and the memory free.
    void PlanHeadJobs();
    unsigned NextHeadCpus() const;

    // head_crypt.cpp: the steps of HeadEncrypt and HeadDecrypt without the file's times,
    // which their caller keeps; the head write keeps them in the journal.
    bool HeadEncryptSteps(const std::string& path, const std::string& password, bool wasReadOnly,
                          const platform::FileTimes& times);
    bool HeadDecryptSteps(const std::string& path, const std::string& password, const platform::FileTimes& times);
    // forward: the journal holds the new head and finishes the write (the original must
    // never reach the disk again); otherwise it holds the original and puts it back.
    // heldOutChecks: the page checks of the head the journal does not hold, when a head job
    // made them on its own thread (empty: made here).
    bool WriteHead(const std::string& path, const uint8_t* head, const uint8_t* original,
                   const platform::FileIdentity& read, const platform::FileTimes& times, bool forward = false,
                   const std::vector<uint32_t>& heldOutChecks = {});
    // The lock file held is no longer at its path; told once the lock is let go. False.
    bool TellLockLost();
    // outcome: any but JOURNAL_DONE; keptAt: where the journal lies now.
    void TellKeptJournal(CHeadJournal::Outcome outcome, const std::string& keptAt, const std::string& filePath);
    void RemoveOwnLeftover(const std::string& path);
    // Whether path, named as the engine names its temporary files, was one a killed job left,
    // now removed with the rest of what such jobs left.
    bool RemovedAsLeftover(const std::string& path);
    // folder_walk.cpp: a folder walked through its handle, with its path as the lines name it.
    void WalkHeldFolder(const std::string& folder, const std::shared_ptr<const platform::HeldFolder>& held,
                        WalkMode mode, const std::string& password);
    // Whether the file a step opened is the one its job checked (any file outside a job).
    bool IsCheckedFile(const platform::FileIdentity& opened) const {
        return !m_checkedFile.valid || opened.SameFile(m_checkedFile);
    }
    // Whether a job may rewrite target now: it has no kept journal, and the private folder could be looked through.
    bool MayRewrite(const std::string& path, const std::string& target);

    // seal_steps.cpp: SealFile and UnsealFile without the file's times. The password is
    // the one to use, default in place.
    // source: the file at path open for update already (closed when done); nullptr opens it.
    int SealSteps(const std::string& path, const std::string& password, bool isTemporary, bool wasReadOnly,
                  platform::File* source = nullptr);
    // signature: what ReadSignature gave for the file.
    int UnsealSteps(const std::string& path, const std::string& password, std::string signature, int64_t bodyEnd,
                    platform::File* source = nullptr);
    // The job's held folder when path runs through it; nullptr otherwise.
    std::shared_ptr<const platform::HeldFolder> JobFolderOf(const std::string& path) const;

    std::string m_strPrivateFolder;
    std::set<std::string> m_toldJournals;
    // Files whose journal is kept: their head may be torn, so no job rewrites them.
    std::set<std::string> m_keptJournalFiles;
    bool m_bJournalsUnknown = false;
    // The file the running job checked before its first step: every step opens that one or none.
    platform::FileIdentity m_checkedFile;
    // The folder the running job reaches its file through, if any.
    std::shared_ptr<const platform::HeldFolder> m_jobFolder;
    unsigned m_nSizeErrorCode = 0;
    bool m_bStrong = false;
    std::unique_ptr<CStrongBatch> m_strongBatch;  // one batch's keys, wiped at its end
    int m_nLastDerivations = 0;
    unsigned m_nUsableCpus = 1;
    // Head buffers of finished head jobs, for the next: freed on the batch's thread, a buffer
    // a head job's thread made would hand its memory back to the system and fault it in again.
    std::vector<std::vector<uint8_t>> m_spareHeadBuffers;
    // Last: its threads end before anything else goes.
    CHeadPipeline m_headPipeline;
};
