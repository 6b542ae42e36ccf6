#include <cstring>
#include <vector>

#include "gz/gzip_blocks.h"
#include "jobs/crypt_jobs.h"
#include "jobs/head_journal.h"
#include "jobs/le_bytes.h"
#include "jobs/read_only_lift.h"
#include "jobs/temp_files.h"
#include "platform/file.h"

namespace {

using Buffer = std::vector<uint8_t>;

// The longest gzip file whose sealed form fits: a header, then the content padded to whole blocks.
const size_t GZIP_HEAD_MAX = static_cast<size_t>((SEALED_HEAD_MAX - CONTAINER_HEADER_SIZE) / 16 * 16 - 1);

// The first HEAD_SIZE bytes of a file that has at least that many; a head write never lengthens a file.
bool ReadHead(const std::string& path, Buffer& head) {
    platform::File file;
    return file.Open(path, platform::OpenMode::Read) && file.Size() >= HEAD_SIZE &&
           file.Read(head.data(), HEAD_SIZE) == HEAD_SIZE;
}

bool WriteWholeFile(const std::string& path, const uint8_t* bytes, size_t n) {
    platform::File file;
    if (!file.Open(path, platform::OpenMode::Create)) return false;
    const bool written = file.Write(bytes, n);
    return file.Close() && written;
}

// The head compressed on every core, or serially where only that form fits.
bool CompressHead(IJobView& view, const std::string& gzPath, const Buffer& head) {
    platform::File file;
    if (!file.Open(gzPath, platform::OpenMode::Create)) {
        view.ShowMessage(MSG_TEMP_CREATE_FAILED);
        return false;
    }
    Buffer member;
    if (!GzipFitting(head.data(), HEAD_SIZE, GZIP_HEAD_MAX, member) || !file.Write(member.data(), member.size())) {
        view.ShowMessage(MSG_TEMP_WRITE_FAILED);
        return false;
    }
    return file.Close();
}

// Reads the sealed head back into the front of the new head; false (with its message
// when it is too long) unless it fits.
bool ReadSealedHead(IJobView& view, const std::string& path, Buffer& head, uint32_t& sealedLength) {
    platform::File file;
    if (!file.Open(path, platform::OpenMode::Read)) return false;
    const int64_t length = file.Size();
    if (length > SEALED_HEAD_MAX) {
        view.ShowMessage(MSG_HEAD_TOO_LARGE);
        return false;
    }
    if (length <= 0 || file.Read(head.data(), static_cast<size_t>(length)) != length) return false;
    sealedLength = static_cast<uint32_t>(length);
    return true;
}

// Inflates the unsealed gzip file straight into `content`, refused unless it is exactly one head.
bool DecompressHead(IJobView& view, const std::string& gzPath, Buffer& content) {
    platform::File file;
    if (!file.Open(gzPath, platform::OpenMode::Read)) {
        view.ShowMessage(MSG_TEMP_CREATE_FAILED);
        return false;
    }
    const int64_t length = file.Size();
    if (length <= 0 || length > SEALED_HEAD_MAX) return false;
    Buffer member(static_cast<size_t>(length));
    if (file.Read(member.data(), member.size()) != length) return false;
    content.resize(HEAD_SIZE);
    return GunzipExact(member.data(), member.size(), content.data(), content.size());
}

// The zero padding, marker, sealed length and tag after a sealed head already in place.
void CompleteEncryptedHead(Buffer& head, uint32_t sealedLength, const std::string& tag) {
    std::memcpy(head.data() + HEAD_MARKER_OFFSET, HEAD_MARKER, sizeof HEAD_MARKER - 1);
    PutLe32(head.data() + HEAD_LENGTH_OFFSET, sealedLength);
    std::memcpy(head.data() + HEAD_TAG_OFFSET, tag.data(), TAG_LENGTH);
}

}  // namespace

std::string CCryptJobs::UnsealTempPath(const std::string& path) const {
    const size_t separator = platform::LastSeparator(path);
    if (separator == std::string::npos) return std::string();
    return path.substr(0, separator + 1) + TEMP_UNSEALED_NAME;
}

bool CCryptJobs::HeadEncrypt(const std::string& path, const std::string& givenPassword) {
    const platform::FileTimes times = SaveFileTimes(path);
    if (!HeadEncryptSteps(path, PasswordOrDefault(givenPassword), platform::IsReadOnly(path), times)) return false;
    RestoreFileTimes(path, times);
    return true;
}

bool CCryptJobs::HeadEncryptSteps(const std::string& path, const std::string& password, bool wasReadOnly,
                                  const platform::FileTimes& times) {
    m_bHeadCopiesMayRemain = true;
    Buffer original(HEAD_SIZE + 2, 0);
    if (!ReadHead(path, original)) return false;

    CTempFiles temps;
    const std::string gzPath = temps.Add(TempPath(TEMP_GZIP_NAME));
    if (!CompressHead(m_view, gzPath, original)) return false;
    if (SealFile(gzPath, password, true) != FC_OK) return false;
    Buffer head(HEAD_SIZE, 0);
    uint32_t sealedLength = 0;
    if (!ReadSealedHead(m_view, gzPath, head, sealedLength)) return false;
    CompleteEncryptedHead(head, sealedLength, PasswordTag(password));
    RemoveIfExists(gzPath);

    CReadOnlyLift readOnly(path, wasReadOnly);
    if (!WriteHead(path, head.data(), original.data(), times)) return false;
    readOnly.KeepCleared();
    return true;
}

bool CCryptJobs::HeadDecrypt(const std::string& path, const std::string& givenPassword) {
    const platform::FileTimes times = SaveFileTimes(path);
    if (!HeadDecryptSteps(path, PasswordOrDefault(givenPassword), times)) return false;
    RestoreFileTimes(path, times);
    return true;
}

bool CCryptJobs::HeadDecryptSteps(const std::string& path, const std::string& password,
                                  const platform::FileTimes& times) {
    m_bHeadCopiesMayRemain = true;
    Buffer original(HEAD_SIZE + 2, 0);
    if (!ReadHead(path, original)) return false;
    const uint32_t sealedLength = GetLe32(original.data() + HEAD_LENGTH_OFFSET);
    if (sealedLength == 0 || sealedLength > SEALED_HEAD_MAX) return false;

    CTempFiles temps;
    const std::string sealedPath = temps.Add(TempPath(TEMP_UNGZIP_NAME));
    if (!WriteWholeFile(sealedPath, original.data(), sealedLength)) {
        m_view.ShowMessage(MSG_TEMP_CREATE_FAILED);
        return false;
    }
    const std::string gzPath = temps.Add(UnsealTempPath(sealedPath));
    if (UnsealCopy(sealedPath, gzPath, password) != FC_OK) return false;
    Buffer content;
    if (!DecompressHead(m_view, gzPath, content)) return false;

    return WriteHead(path, content.data(), original.data(), times);
}

// Overwrites the head in place under a journal, so an interruption at any instant leaves
// either the old head or, once the journal is gone, the new one.
bool CCryptJobs::WriteHead(const std::string& path, const uint8_t* head, const uint8_t* original,
                           const platform::FileTimes& times) {
    CHeadJournal journal(TempPath(HEAD_JOURNAL_NAME));
    // A pending journal is the only way back for some file: never overwrite it.
    if (!journal.CompletePending()) return false;
    // The journal comes only once the file is held: a journal for a file that will not open
    // could never be applied, and would stop every later head job.
    platform::File file;
    if (!file.Open(path, platform::OpenMode::Update)) return false;
    if (!journal.Write(path, original, HEAD_SIZE, times)) {
        m_view.ShowMessage(MSG_TEMP_CREATE_FAILED);
        return false;
    }
    bool written = file.Seek(0) && file.Write(head, HEAD_SIZE) && file.Flush();
    written = file.Close() && written;
    if (written && journal.Remove()) return true;
    journal.CompletePending();
    return false;
}

bool CCryptJobs::CompletePendingJournal() {
    CHeadJournal journal(TempPath(HEAD_JOURNAL_NAME));
    const bool pending = journal.Exists();
    if (pending && !journal.CompletePending()) return false;
    if (!pending && !m_bHeadCopiesMayRemain) return true;
    // What an interrupted head job left holds copies of a head; nothing needs it now.
    CTempFiles leftovers;
    for (const char* name : {TEMP_GZIP_NAME, TEMP_UNGZIP_NAME, TEMP_UNSEALED_NAME}) leftovers.Add(TempPath(name));
    m_bHeadCopiesMayRemain = false;
    return true;
}
