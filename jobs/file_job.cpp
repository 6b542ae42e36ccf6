#include <cstring>

#include "jobs/crypt_jobs.h"
#include "jobs/job_cipher.h"
#include "jobs/kept_times.h"
#include "jobs/refusal_reason.h"
#include "jobs/strong_file_job.h"
#include "platform/file.h"
#include "platform/system.h"

namespace {

// Whether the file can be written in place now: a trial open for update, no byte written.
bool OpensForUpdate(const std::string& path) {
    platform::File file;
    return file.Open(path, platform::OpenMode::Update) && file.Close();
}

// Decryption writes the file where it is: a read-only or held file is refused before anything changes.
bool CanWriteInPlace(const std::string& path) { return !platform::IsReadOnly(path) && OpensForUpdate(path); }

bool ReadAt(platform::File& file, int64_t offset, void* buffer, size_t n) {
    return file.Seek(offset) && file.Read(buffer, n) == static_cast<int64_t>(n);
}

// The 32 bytes at offset equal the tag exactly, letter case included.
bool StoredTagMatches(platform::File& file, int64_t offset, const std::string& tag) {
    char stored[TAG_LENGTH];
    return tag.size() == TAG_LENGTH && offset >= 0 && ReadAt(file, offset, stored, TAG_LENGTH) &&
           std::memcmp(stored, tag.data(), TAG_LENGTH) == 0;
}

enum HeadCheck { NO_HEAD_MARKER, HEAD_TAG_DIFFERS, HEAD_TAG_MATCHES };

// The marker and then the stored tag of the head form, in one open.
HeadCheck CheckHead(const std::string& path, const std::string& tag) {
    platform::File file;
    char marker[sizeof HEAD_MARKER - 1];
    if (!file.Open(path, platform::OpenMode::Read) || !ReadAt(file, HEAD_MARKER_OFFSET, marker, sizeof marker) ||
        std::memcmp(marker, HEAD_MARKER, sizeof marker) != 0)
        return NO_HEAD_MARKER;
    return StoredTagMatches(file, HEAD_TAG_OFFSET, tag) ? HEAD_TAG_MATCHES : HEAD_TAG_DIFFERS;
}

// The file's length when its last bytes are the tag, in one open; -1 when they are not
// (a file shorter than a tag never matches) or the file cannot be read.
int64_t LengthEndingInTag(const std::string& path, const std::string& tag) {
    platform::File file;
    if (!file.Open(path, platform::OpenMode::Read)) return -1;
    const int64_t length = file.Size();
    return length >= TAG_LENGTH && StoredTagMatches(file, length - TAG_LENGTH, tag) ? length : -1;
}

// The file a job works on: what a link named directly leads to, as an absolute path.
std::string TargetOf(const std::string& path) {
    const std::string resolved = platform::ResolvedPath(path);
    return resolved.empty() ? path : resolved;
}

}  // namespace

bool CCryptJobs::RefusedKind(const std::string& path, const std::string& target) {
    const platform::EntryInfo entry = platform::InspectEntry(target);
    const char* refusal = nullptr;
    if (entry.kind == platform::EntryKind::Link)
        refusal = SUFFIX_LINK;
    else if (entry.kind == platform::EntryKind::Other)
        refusal = SUFFIX_NOT_REGULAR;
    if (refusal != nullptr) AddFailureLine(path + refusal);
    return refusal != nullptr;
}

bool CCryptJobs::RefusedHardLinks(const std::string& path, const std::string& target) {
    // A rewrite would give the new content to this name alone; a head is written in place,
    // for every name at once.
    if (platform::InspectEntry(target).links <= 1) return false;
    AddFailureLine(path + SUFFIX_HARD_LINKED);
    return true;
}

bool CCryptJobs::MayRewrite(const std::string& path, const std::string& target) {
    if (CompletePendingJournal()) return true;
    if (!m_bJournalsUnknown && m_keptJournalFiles.count(target) == 0) return true;
    AddFailureLine(path + SUFFIX_WAITS_FOR_JOURNAL);
    return false;
}

bool CCryptJobs::IsEncryptedFile(const std::string& path) {
    CJobCipher cipher;
    return !cipher.ReadSignature(path).empty();
}

int CCryptJobs::GetSizeClass(const std::string& path) {
    platform::File file;
    if (!file.Open(path, platform::OpenMode::Read)) {
        m_nSizeErrorCode = platform::LastErrorCode();
        return SIZE_UNREADABLE;
    }
    const int64_t length = file.Size();
    if (length < 0) {
        m_nSizeErrorCode = platform::LastErrorCode();
        return SIZE_UNREADABLE;
    }
    file.Close();
    if (length == 0) return SIZE_EMPTY;
    return length < LARGE_FILE_SIZE ? SIZE_SMALL : SIZE_LARGE;
}

void CCryptJobs::EncryptOneFile(const std::string& path, const std::string& givenPassword) {
    RunFileJob(path, givenPassword, &CCryptJobs::EncryptTarget);
}

void CCryptJobs::DecryptOneFile(const std::string& path, const std::string& givenPassword) {
    RunFileJob(path, givenPassword, &CCryptJobs::DecryptTarget);
}

void CCryptJobs::RunFileJob(const std::string& path, const std::string& givenPassword, TargetJob job) {
    const std::string target = TargetOf(path);
    if (RefusedKind(path, target)) return;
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
    (this->*job)(path, target, PasswordOrDefault(givenPassword));
}

void CCryptJobs::EncryptTarget(const std::string& path, const std::string& target, const std::string& password) {
    // Taken before the probes read the file, which may move its last access.
    const CKeptTimes times(target);
    if (IsEncryptedFile(target)) {
        AddFailureLine(path + SUFFIX_ALREADY_ENCRYPTED);
        return;
    }
    const int sizeClass = GetSizeClass(target);
    if (sizeClass == SIZE_UNREADABLE) {
        StopBatch(path, m_nSizeErrorCode);
        return;
    }
    if (sizeClass == SIZE_EMPTY) {
        AddFailureLine(path + SUFFIX_EMPTY_FILE);
        return;
    }
    // A read-only file is encrypted (the step clears the bit); one that is held open is not.
    const bool readOnly = platform::IsReadOnly(target);
    if (!readOnly && !OpensForUpdate(target)) {
        AddFailureLine(path + SUFFIX_NOT_WRITABLE);
        return;
    }
    if (m_bStrong) {
        // A strong seal rewrites the whole file, whatever its size.
        if (RefusedHardLinks(path, target)) return;
        EncryptStrong(path, target, password, readOnly, times);
        return;
    }
    if (sizeClass == SIZE_SMALL && RefusedHardLinks(path, target)) return;
    int sealCode = FC_OK;
    const bool encrypted = sizeClass == SIZE_LARGE ? HeadEncryptSteps(target, password, readOnly, times.Times())
                                                   : (sealCode = SealSteps(target, password, false, readOnly)) == FC_OK;
    // A seal gets the times back whatever its code; a failed head job has written nothing.
    if (encrypted || sizeClass == SIZE_SMALL) times.Restore();
    if (!encrypted) {
        const char* reason = RefusalReason(sealCode);
        AddFailureLine(path + (reason != nullptr ? reason : SUFFIX_ENCRYPT_FAILED));
        return;
    }
    AddSuccessLine(path + SUFFIX_ENCRYPTED);
}

void CCryptJobs::DecryptTarget(const std::string& path, const std::string& target, const std::string& password) {
    const CKeptTimes times(target);
    // The strong magic first: the older container's check takes it as well.
    if (IsStrongFile(target)) {
        if (!RefusedHardLinks(path, target)) DecryptStrong(path, target, password, times);
        return;
    }
    CJobCipher cipher;
    const std::string signature = cipher.ReadSignature(target);
    if (signature.empty()) {
        AddSuccessLine(path + SUFFIX_NOT_ENCRYPTED);
        return;
    }
    const int64_t length = platform::FileLength(target);
    const std::string tag = PasswordTag(password);
    // A long file without the marker is a whole-file container, judged by its last bytes.
    const HeadCheck head = length >= LARGE_FILE_SIZE ? CheckHead(target, tag) : NO_HEAD_MARKER;
    if (head == NO_HEAD_MARKER)
        DecryptContainer(path, target, password, signature, tag, times);
    else if (head == HEAD_TAG_DIFFERS)
        AddFailureLine(path + SUFFIX_HEAD_WRONG_PASSWORD);
    else
        DecryptHeadForm(path, target, password, times);
}

void CCryptJobs::DecryptHeadForm(const std::string& path, const std::string& target, const std::string& password,
                                 const CKeptTimes& times) {
    if (!CanWriteInPlace(target)) {
        AddFailureLine(path + SUFFIX_NOT_WRITABLE);
        return;
    }
    if (!HeadDecryptSteps(target, password, times.Times())) {
        AddFailureLine(path + SUFFIX_HEAD_DECRYPT_FAILED);
        return;
    }
    times.Restore();
    AddSuccessLine(path + SUFFIX_DECRYPTED);
}

void CCryptJobs::DecryptContainer(const std::string& path, const std::string& target, const std::string& password,
                                  const std::string& signature, const std::string& tag, const CKeptTimes& times) {
    const int64_t length = LengthEndingInTag(target, tag);
    if (length < 0) {
        AddFailureLine(path + SUFFIX_CONTAINER_WRONG_PASSWORD);
        return;
    }
    if (!CanWriteInPlace(target)) {
        AddFailureLine(path + SUFFIX_NOT_WRITABLE);
        return;
    }
    if (RefusedHardLinks(path, target)) return;
    // The tag goes in the same step as the rest of the container, so a failed unseal leaves it in place.
    const int code = UnsealSteps(target, password, signature, length - TAG_LENGTH);
    // The times come back whatever the code, as after a direct unseal.
    times.Restore();
    if (code != FC_OK) {
        const char* reason = RefusalReason(code);
        AddFailureLine(reason != nullptr ? path + reason : path + SUFFIX_RESULT_TEXT + SealResultText(code, true));
        return;
    }
    AddSuccessLine(path + SUFFIX_DECRYPTED);
}
