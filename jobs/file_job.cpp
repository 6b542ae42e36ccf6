
#include "jobs/crypt_jobs.h"
#include "jobs/file_probe.h"
#include "jobs/job_cipher.h"
#include "jobs/kept_times.h"
#include "jobs/refusal_reason.h"
#include "jobs/strong_file_job.h"
#include "platform/file.h"
#include "platform/held_folder.h"
#include "platform/system.h"

namespace {

// Decryption writes the file where it is: a read-only or held file is refused before anything changes.
bool CanWriteInPlace(const std::string& path, const CFileProbe& probe) {
    return !platform::IsReadOnly(path) && probe.OpensForUpdate();
}

enum HeadCheck { NO_HEAD_MARKER, HEAD_TAG_DIFFERS, HEAD_TAG_MATCHES };

// The marker and then the stored tag of the head form, letter case included.
HeadCheck CheckHead(CFileProbe& probe, const std::string& tag) {
    if (!probe.Holds(HEAD_MARKER_OFFSET, HEAD_MARKER, sizeof HEAD_MARKER - 1)) return NO_HEAD_MARKER;
    return tag.size() == TAG_LENGTH && probe.Holds(HEAD_TAG_OFFSET, tag.data(), TAG_LENGTH) ? HEAD_TAG_MATCHES
                                                                                           : HEAD_TAG_DIFFERS;
}

// Whether the file's last bytes are the tag (a file shorter than a tag never matches).
bool EndsInTag(CFileProbe& probe, const std::string& tag) {
    const int64_t length = probe.Length();
    return tag.size() == TAG_LENGTH && length >= TAG_LENGTH && probe.Holds(length - TAG_LENGTH, tag.data(), TAG_LENGTH);
}

// The file a job works on: what a link named directly leads to, as an absolute path.
std::string TargetOf(const std::string& path) {
    const std::string resolved = platform::ResolvedPath(path);
    return resolved.empty() ? path : resolved;
}

}  // namespace

bool CCryptJobs::RefusedKind(const std::string& path, const platform::EntryInfo& entry) {
    const char* refusal = nullptr;
    if (entry.kind == platform::EntryKind::Link)
        refusal = SUFFIX_LINK;
    else if (entry.kind == platform::EntryKind::Other)
        refusal = SUFFIX_NOT_REGULAR;
    if (refusal != nullptr) AddFailureLine(path + refusal);
    return refusal != nullptr;
}

bool CCryptJobs::RefusedAnotherFile(const std::string& path, const std::string& target, CFileProbe& probe) {
    if (!probe.IsOpen()) return false;
    // The name holds another file than the one looked at (swapped in, or a link put there).
    if (!IsCheckedFile(probe.Identity())) {
        AddFailureLine(path + SUFFIX_REPLACED_MEANWHILE);
        return true;
    }
    // Reached through a link: one met in a walk (on Windows the walk cannot tell it by its
    // attributes) or one put in the file's place.
    if (m_jobFolder != nullptr && !probe.IsEntryOf(*m_jobFolder, target.substr(platform::LastSeparator(target) + 1))) {
        AddFailureLine(path + SUFFIX_LINK);
        return true;
    }
    // Where nothing named the file before (a walk on Windows), every later step must reach this one.
    if (!m_checkedFile.valid) m_checkedFile = probe.Identity();
    return false;
}

bool CCryptJobs::RefusedHardLinks(const std::string& path, const std::string& target) {
    return RefusedHardLinks(path, platform::InspectEntry(target).links);
}

bool CCryptJobs::RefusedHardLinks(const std::string& path, uint64_t links) {
    // A rewrite would give the new content to this name alone; a head is written in place,
    // for every name at once.
    if (links <= 1) return false;
    AddFailureLine(path + SUFFIX_HARD_LINKED);
    return true;
}

bool CCryptJobs::MayRewrite(const std::string& path, const std::string& target) {
    // Only an owner of the lock since this one's last hold can have left a journal there.
    if ((m_bJournalsUnknown || m_lock.OthersMayHaveHeld()) && CompletePendingJournal()) return true;
    // Journals name their files as they lie, never through a handle.
    if (!m_bJournalsUnknown &&
        (m_keptJournalFiles.empty() || m_keptJournalFiles.count(platform::LastingPath(target)) == 0))
        return true;
    AddFailureLine(path + SUFFIX_WAITS_FOR_JOURNAL);
    return false;
}

bool CCryptJobs::IsEncryptedFile(const std::string& path) {
    CJobCipher cipher;
    return !cipher.ReadSignature(path).empty();
}

int CCryptJobs::GetSizeClass(const std::string& path) {
    platform::File file;
    const int64_t length = file.Open(path, platform::OpenMode::Read) ? file.Size() : -1;
    return SizeClassOf(length);
}

int CCryptJobs::SizeClassOf(int64_t length) {
    if (length < 0) return SIZE_UNREADABLE;
    if (length == 0) return SIZE_EMPTY;
    return length < LARGE_FILE_SIZE ? SIZE_SMALL : SIZE_LARGE;
}

void CCryptJobs::EncryptOneFile(const std::string& path, const std::string& givenPassword) {
    const CJobsCall call(*this);
    RunFileJob(path, givenPassword, &CCryptJobs::EncryptTarget);
    FinishHeadJobs();
}

void CCryptJobs::DecryptOneFile(const std::string& path, const std::string& givenPassword) {
    const CJobsCall call(*this);
    RunFileJob(path, givenPassword, &CCryptJobs::DecryptTarget);
    FinishHeadJobs();
}

void CCryptJobs::RunFileJob(const std::string& path, const std::string& givenPassword, TargetJob job) {
    const std::string target = TargetOf(path);
    const size_t separator = platform::LastSeparator(target);
    const auto folder = std::make_shared<platform::HeldFolder>();
    if (separator == std::string::npos || folder->Open(target.substr(0, separator + 1)) != platform::FolderOpen::Opened) {
        RunFileJobOn(path, target, platform::InspectEntry(target), givenPassword, job);
        return;
    }
    // Reached through its folder's handle, and only while that holds what the path led to.
    const std::string name = target.substr(separator + 1);
    const platform::EntryInfo entry = folder->Inspect(name);
    if (entry.kind == platform::EntryKind::Regular && !platform::IdentityOf(path).SameFile(entry.identity)) {
        AddFailureLine(path + SUFFIX_REPLACED_MEANWHILE);
        return;
    }
    RunFileJobOn(path, folder->EntryPath(name), entry, givenPassword, job, folder);
}

void CCryptJobs::RunFileJobOn(const std::string& path, const std::string& target, const platform::EntryInfo& entry,
                              const std::string& givenPassword, TargetJob job,
                              const std::shared_ptr<const platform::HeldFolder>& folder) {
    if (RefusedKind(path, entry)) return;
    // Another name of a file whose head is in flight (a hard link, or the same path given
    // twice) is looked at only once that head is written, as a serial job would find it.
    if (m_headPipeline.InFlight() > 0 && m_headPipeline.Holds(platform::IdentityOf(target))) FinishHeadJobs();
    CLockHold lock(m_lock, PrivateFolder());
    if (!lock.IsHeld()) {
        AddFailureLine(path + SUFFIX_NOT_LOCKED + LOCK_REASON_SEPARATOR + m_lock.WhyNotHeld());
        return;
    }
    if (!MayRewrite(path, target)) return;
    if (!m_lock.StillHeld()) {
        AddFailureLine(path + SUFFIX_LOCK_LOST);
        return;
    }
    // Looked at again once no other copy can be at work on it, and the file opened then is
    // checked to be the one seen there: every step then reaches this file or refuses.
    const size_t separator = platform::LastSeparator(target);
    const platform::EntryInfo now = folder != nullptr ? folder->Recheck(target.substr(separator + 1), entry)
                                                      : platform::InspectEntry(target);
    if (RefusedKind(path, now)) return;
    // As given: the strong container has no default password, the older one puts it in place.
    m_checkedFile = now.identity;
    m_jobFolder = folder;
    (this->*job)(path, target, givenPassword);
    m_checkedFile = platform::FileIdentity();
    m_jobFolder.reset();
}

void CCryptJobs::EncryptTarget(const std::string& path, const std::string& target, const std::string& password) {
    CFileProbe probe(target);
    if (RefusedAnotherFile(path, target, probe)) return;
    const CKeptTimes times(target, probe.Times());
    if (!probe.Signature().empty()) {
        AddFailureLine(path + SUFFIX_ALREADY_ENCRYPTED);
        return;
    }
    const int sizeClass = SizeClassOf(probe.Length());
    if (sizeClass == SIZE_UNREADABLE) {
        StopBatch(path, probe.ErrorCode());
        return;
    }
    if (sizeClass == SIZE_EMPTY) {
        AddFailureLine(path + SUFFIX_EMPTY_FILE);
        return;
    }
    // A read-only file is encrypted (the step clears the bit); one that is held open is not.
    const bool readOnly = platform::IsReadOnly(target);
    if (!readOnly && !probe.OpensForUpdate()) {
        AddFailureLine(path + SUFFIX_NOT_WRITABLE);
        return;
    }
    const uint64_t links = probe.Links();
    if (m_bStrong) {
        probe.Close();
        // A small file is rewritten; a large one's head may not fit, and then it is too.
        if (sizeClass == SIZE_SMALL && RefusedHardLinks(path, links)) return;
        EncryptStrong(path, target, password, readOnly, times);
        return;
    }
    const std::string& used = PasswordOrDefault(password);
    if (sizeClass == SIZE_LARGE) {
        probe.Close();
        QueueHeadJob(path, target, used, true, readOnly, times);
        return;
    }
    if (RefusedHardLinks(path, links)) return;
    // The file the checks looked at is the one sealed: no second open for the seal.
    const int sealCode = SealSteps(target, used, false, readOnly, probe.FileForUpdate());
    const bool encrypted = sealCode == FC_OK;
    // A seal gets the times back whatever its code, but over a file another program wrote meanwhile.
    if (sealCode != FC_SOURCE_CHANGED) times.Restore();
    if (!encrypted) {
        const char* reason = RefusalReason(sealCode);
        AddFailureLine(path + (reason != nullptr ? reason : SUFFIX_ENCRYPT_FAILED));
        return;
    }
    AddSuccessLine(path + SUFFIX_ENCRYPTED);
}

void CCryptJobs::DecryptTarget(const std::string& path, const std::string& target, const std::string& given) {
    CFileProbe probe(target);
    if (RefusedAnotherFile(path, target, probe)) return;
    const CKeptTimes times(target, probe.Times());
    // The strong magic first: the older container's check takes it as well.
    if (IsStrongFile(probe)) {
        const bool writable = CanWriteInPlace(target, probe);
        probe.Close();
        DecryptStrong(path, target, given, times, writable);
        return;
    }
    const std::string& password = PasswordOrDefault(given);
    const std::string signature = probe.Signature();
    if (signature.empty()) {
        AddSuccessLine(path + SUFFIX_NOT_ENCRYPTED);
        return;
    }
    const std::string tag = PasswordTag(password);
    // A long file without the marker is a whole-file container, judged by its last bytes.
    const HeadCheck head = probe.Length() >= LARGE_FILE_SIZE ? CheckHead(probe, tag) : NO_HEAD_MARKER;
    if (head == NO_HEAD_MARKER)
        DecryptContainer(path, target, password, signature, tag, times, probe);
    else if (head == HEAD_TAG_DIFFERS)
        AddFailureLine(path + SUFFIX_HEAD_WRONG_PASSWORD);
    else
        DecryptHeadForm(path, target, password, times, probe);
}

void CCryptJobs::DecryptHeadForm(const std::string& path, const std::string& target, const std::string& password,
                                 const CKeptTimes& times, CFileProbe& probe) {
    if (!CanWriteInPlace(target, probe)) {
        AddFailureLine(path + SUFFIX_NOT_WRITABLE);
        return;
    }
    probe.Close();
    QueueHeadJob(path, target, password, false, false, times);
}

void CCryptJobs::DecryptContainer(const std::string& path, const std::string& target, const std::string& password,
                                  const std::string& signature, const std::string& tag, const CKeptTimes& times,
                                  CFileProbe& probe) {
    if (!EndsInTag(probe, tag)) {
        AddFailureLine(path + SUFFIX_CONTAINER_WRONG_PASSWORD);
        return;
    }
    if (!CanWriteInPlace(target, probe)) {
        AddFailureLine(path + SUFFIX_NOT_WRITABLE);
        return;
    }
    if (RefusedHardLinks(path, probe.Links())) return;
    const int64_t length = probe.Length();
    // The tag goes in the same step as the rest of the container, so a failed unseal leaves it in place.
    const int code = UnsealSteps(target, password, signature, length - TAG_LENGTH, probe.FileForUpdate());
    // The times come back whatever the code, as after a direct unseal.
    if (code != FC_SOURCE_CHANGED) times.Restore();
    if (code != FC_OK) {
        const char* reason = RefusalReason(code);
        AddFailureLine(reason != nullptr ? path + reason : path + SUFFIX_RESULT_TEXT + SealResultText(code, true));
        return;
    }
    AddSuccessLine(path + SUFFIX_DECRYPTED);
}
