#include <cstring>

#include "jobs/crypt_jobs.h"
#include "jobs/job_cipher.h"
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

bool HasHeadMarker(const std::string& path) {
    platform::File file;
    char marker[sizeof HEAD_MARKER - 1];
    return file.Open(path, platform::OpenMode::Read) && ReadAt(file, HEAD_MARKER_OFFSET, marker, sizeof marker) &&
           std::memcmp(marker, HEAD_MARKER, sizeof marker) == 0;
}

// The 32 bytes at offset equal the tag exactly, letter case included.
bool StoredTagMatches(const std::string& path, int64_t offset, const std::string& tag) {
    platform::File file;
    char stored[TAG_LENGTH];
    return tag.size() == TAG_LENGTH && offset >= 0 && file.Open(path, platform::OpenMode::Read) &&
           ReadAt(file, offset, stored, TAG_LENGTH) && std::memcmp(stored, tag.data(), TAG_LENGTH) == 0;
}

int64_t OpenFileLength(const std::string& path) {
    platform::File file;
    return file.Open(path, platform::OpenMode::Read) ? file.Size() : -1;
}

}  // namespace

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
    const std::string& password = PasswordOrDefault(givenPassword);
    CompletePendingJournal();
    // Taken before the probes read the file, which may move its last access.
    const platform::FileTimes times = SaveFileTimes(path);
    if (IsEncryptedFile(path)) {
        AddFailureLine(path + SUFFIX_ALREADY_ENCRYPTED);
        return;
    }
    const int sizeClass = GetSizeClass(path);
    if (sizeClass == SIZE_UNREADABLE) {
        StopBatch(path, m_nSizeErrorCode);
        return;
    }
    if (sizeClass == SIZE_EMPTY) {
        AddFailureLine(path + SUFFIX_EMPTY_FILE);
        return;
    }
    // A read-only file is encrypted (the step clears the bit); one that is held open is not.
    if (!platform::IsReadOnly(path) && !OpensForUpdate(path)) {
        AddFailureLine(path + SUFFIX_NOT_WRITABLE);
        return;
    }
    const bool encrypted =
        sizeClass == SIZE_LARGE ? HeadEncrypt(path, password) : SealFile(path, password, false) == FC_OK;
    if (!encrypted) {
        AddFailureLine(path + SUFFIX_ENCRYPT_FAILED);
        return;
    }
    RestoreFileTimes(path, times);
    AddSuccessLine(path + SUFFIX_ENCRYPTED);
}

void CCryptJobs::DecryptOneFile(const std::string& path, const std::string& givenPassword) {
    const std::string& password = PasswordOrDefault(givenPassword);
    CompletePendingJournal();
    const platform::FileTimes times = SaveFileTimes(path);
    if (!IsEncryptedFile(path)) {
        AddSuccessLine(path + SUFFIX_NOT_ENCRYPTED);
        return;
    }
    const int64_t length = platform::FileLength(path);
    const std::string tag = PasswordTag(password);
    // A long file without the marker is a whole-file container, judged by its last bytes.
    if (length >= LARGE_FILE_SIZE && HasHeadMarker(path))
        DecryptHeadForm(path, password, tag, times);
    else
        DecryptContainer(path, password, tag, times);
}

void CCryptJobs::DecryptHeadForm(const std::string& path, const std::string& password, const std::string& tag,
                                 const platform::FileTimes& times) {
    if (!StoredTagMatches(path, HEAD_TAG_OFFSET, tag)) {
        AddFailureLine(path + SUFFIX_HEAD_WRONG_PASSWORD);
        return;
    }
    if (!CanWriteInPlace(path)) {
        AddFailureLine(path + SUFFIX_NOT_WRITABLE);
        return;
    }
    if (!HeadDecrypt(path, password)) {
        AddFailureLine(path + SUFFIX_HEAD_DECRYPT_FAILED);
        return;
    }
    RestoreFileTimes(path, times);
    AddSuccessLine(path + SUFFIX_DECRYPTED);
}

void CCryptJobs::DecryptContainer(const std::string& path, const std::string& password, const std::string& tag,
                                  const platform::FileTimes& times) {
    const int64_t length = OpenFileLength(path);
    if (length < TAG_LENGTH || !StoredTagMatches(path, length - TAG_LENGTH, tag)) {
        AddFailureLine(path + SUFFIX_CONTAINER_WRONG_PASSWORD);
        return;
    }
    if (!CanWriteInPlace(path)) {
        AddFailureLine(path + SUFFIX_NOT_WRITABLE);
        return;
    }
    // The tag goes in the same step as the rest of the container, so a failed unseal leaves it in place.
    const int code = UnsealFile(path, password, length - TAG_LENGTH);
    if (code != FC_OK) {
        AddFailureLine(path + SUFFIX_RESULT_TEXT + SealResultText(code, true));
        return;
    }
    RestoreFileTimes(path, times);
    AddSuccessLine(path + SUFFIX_DECRYPTED);
}
