#include <cstring>
#include <vector>

#include "gz/gzip_blocks.h"
#include "jobs/crypt_jobs.h"
#include "jobs/head_journal.h"
#include "jobs/head_read.h"
#include "jobs/kept_times.h"
#include "jobs/le_bytes.h"
#include "jobs/read_only_lift.h"
#include "jobs/temp_files.h"
#include "platform/dir_search.h"
#include "platform/file.h"

namespace {

using Buffer = std::vector<uint8_t>;

// The longest gzip file whose sealed form fits: a header, then the content padded to whole blocks.
const size_t GZIP_HEAD_MAX = static_cast<size_t>((SEALED_HEAD_MAX - CONTAINER_HEADER_SIZE) / 16 * 16 - 1);

// Inflates the unsealed gzip member straight into `content`, refused unless it is exactly one head.
bool DecompressHead(const Buffer& member, Buffer& content) {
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

bool ReadHead(const std::string& path, std::vector<uint8_t>& head, platform::FileIdentity& read) {
    platform::File file;
    if (!file.Open(path, platform::OpenMode::Read)) return false;
    read = file.Identity();
    return read.valid && read.length >= HEAD_SIZE && head.size() >= static_cast<size_t>(HEAD_SIZE) &&
           file.Read(head.data(), HEAD_SIZE) == HEAD_SIZE;
}

bool CCryptJobs::HeadEncrypt(const std::string& path, const std::string& givenPassword) {
    const CKeptTimes times(path);
    if (!HeadEncryptSteps(path, PasswordOrDefault(givenPassword), platform::IsReadOnly(path), times.Times()))
        return false;
    times.Restore();
    return true;
}

bool CCryptJobs::HeadEncryptSteps(const std::string& path, const std::string& password, bool wasReadOnly,
                                  const platform::FileTimes& times) {
    // Head copies and journals of two processes never meet: the second waits.
    CLockHold lock(m_lock, PrivateFolder());
    if (!lock.IsHeld()) return false;
    Buffer original(HEAD_SIZE + 2, 0);
    platform::FileIdentity read;
    if (!ReadHead(path, original, read)) return false;

    // The head is compressed and sealed in memory: only the journal and the head reach the disk.
    Buffer member;
    if (!GzipFitting(original.data(), HEAD_SIZE, GZIP_HEAD_MAX, member)) {
        m_view.ShowMessage(MSG_TEMP_WRITE_FAILED);
        return false;
    }
    Buffer sealed;
    if (SealMember(member, password, sealed) != FC_OK) return false;
    if (sealed.size() > static_cast<size_t>(SEALED_HEAD_MAX)) {
        m_view.ShowMessage(MSG_HEAD_TOO_LARGE);
        return false;
    }
    Buffer head(HEAD_SIZE, 0);
    std::memcpy(head.data(), sealed.data(), sealed.size());
    CompleteEncryptedHead(head, static_cast<uint32_t>(sealed.size()), PasswordTag(password));

    CReadOnlyLift readOnly(path, wasReadOnly);
    if (!readOnly.Lifted() || !WriteHead(path, head.data(), original.data(), read, times)) return false;
    readOnly.KeepCleared();
    return true;
}

bool CCryptJobs::HeadDecrypt(const std::string& path, const std::string& givenPassword) {
    const CKeptTimes times(path);
    if (!HeadDecryptSteps(path, PasswordOrDefault(givenPassword), times.Times())) return false;
    times.Restore();
    return true;
}

bool CCryptJobs::HeadDecryptSteps(const std::string& path, const std::string& password,
                                  const platform::FileTimes& times) {
    CLockHold lock(m_lock, PrivateFolder());
    if (!lock.IsHeld()) return false;
    Buffer original(HEAD_SIZE + 2, 0);
    platform::FileIdentity read;
    if (!ReadHead(path, original, read)) return false;
    const uint32_t sealedLength = GetLe32(original.data() + HEAD_LENGTH_OFFSET);
    if (sealedLength == 0 || sealedLength > SEALED_HEAD_MAX) return false;

    // Unsealed straight from the head as read.
    Buffer member;
    if (UnsealMember(original.data(), sealedLength, password, member) != FC_OK) return false;
    Buffer content;
    if (!DecompressHead(member, content)) return false;

    return WriteHead(path, content.data(), original.data(), read, times);
}

// Overwrites the head in place under a journal, so an interruption at any instant leaves
// a head the journal completes: the old one put back, or (forward) the new one finished.
bool CCryptJobs::WriteHead(const std::string& path, const uint8_t* head, const uint8_t* original,
                           const platform::FileIdentity& read, const platform::FileTimes& times, bool forward) {
    // The journal comes only once the file is held: a journal for a file that will not open
    // could never be applied.
    platform::File file;
    if (!file.Open(path, platform::OpenMode::Update)) return false;
    // Written to or replaced since its head was read: it keeps what it holds now.
    if (!file.Identity().Unchanged(read) || !platform::IdentityOf(path).SameFile(read)) return false;
    if (!m_lock.StillHeld()) return TellLockLost();
    const std::string resolved = platform::ResolvedPath(path);
    CHeadJournal journal(platform::JoinPath(PrivateFolder(), platform::NewOwnName(JOURNAL_KIND)));
    const CHeadJournal::Target target = CHeadJournal::Target::Of(file, resolved.empty() ? path : resolved, times);
    const bool journaled = forward ? journal.WriteForward(target, original, head, HEAD_SIZE)
                                   : journal.Write(target, original, head, HEAD_SIZE);
    if (!journaled) {
        m_view.ShowMessage(MSG_TEMP_CREATE_FAILED);
        return false;
    }
    // Nor written to while the journal was: the journal holds a head the file no longer has.
    if (!file.Identity().Unchanged(read)) {
        journal.Remove();
        return false;
    }
    // Another copy let in meanwhile may be applying the journal: the head stays as it was.
    if (!m_lock.StillHeld()) {
        journal.Remove();
        return TellLockLost();
    }
    bool written = file.Seek(0) && file.Write(head, HEAD_SIZE) && file.Flush();
    written = file.Close() && written;
    if (written && journal.Remove()) return true;
    std::string journalFile;
    std::string keptAt;
    const CHeadJournal::Outcome outcome = journal.CompletePending(journalFile, keptAt);
    if (outcome != CHeadJournal::JOURNAL_DONE) TellKeptJournal(outcome, keptAt, journalFile);
    // Completed forward, the new head is in place after all.
    return forward && outcome == CHeadJournal::JOURNAL_DONE;
}

bool CCryptJobs::TellLockLost() {
    m_view.ShowMessage(MSG_LOCK_LOST + platform::JoinPath(PrivateFolder(), LOCK_NAME));
    return false;
}

bool CCryptJobs::CompletePendingJournal() {
    CLockHold lock(m_lock, PrivateFolder());
    if (!lock.IsHeld()) return false;
    m_keptJournalFiles.clear();
    platform::DirectorySearch search;
    const bool listed = search.Start(PrivateFolder());
    m_bJournalsUnknown = search.ListFailed();
    if (!m_bJournalsUnknown) m_lock.FolderSeen();
    if (!listed) return !m_bJournalsUnknown;
    bool clean = true;
    while (search.Next()) {
        // Once the lock file is not the one held, a journal or a head copy may be another
        // copy's, in use.
        if (!m_lock.StillHeld()) return false;
        const std::string& name = search.Name();
        if (platform::IsOwnName(name, JOURNAL_KIND)) {
            CHeadJournal journal(search.Path());
            std::string journalFile;
            std::string keptAt;
            const CHeadJournal::Outcome outcome = journal.CompletePending(journalFile, keptAt);
            if (outcome == CHeadJournal::JOURNAL_DONE) continue;
            // One set aside is told and stays aside; one left in place is still pending.
            if (keptAt == journal.Path()) clean = false;
            TellKeptJournal(outcome, keptAt, journalFile);
        } else if (platform::IsOwnName(name, TEMP_RECORD_KIND)) {
            // A temporary file beside a file, made by a job that was killed.
            RemoveRecordedLeftover(search.Path());
        } else if (platform::IsOwnName(name, HEAD_COPY_KIND) || platform::IsOwnName(name, JOURNAL_PART_KIND) ||
                   CFileCipher::IsTemporaryName(name)) {
            // What an interrupted head job left holds copies of a head (a journal not yet
            // named one: its head was never touched); nothing needs it now.
            RemoveOwnLeftover(search.Path());
        }
    }
    return clean;
}

void CCryptJobs::TellKeptJournal(CHeadJournal::Outcome outcome, const std::string& keptAt, const std::string& filePath) {
    // A file whose head may be torn waits for its journal: no job rewrites it meanwhile.
    // One whose journal is set aside is another file now, or its journal was a copy.
    if (outcome == CHeadJournal::JOURNAL_FILE_WAITS && !filePath.empty()) m_keptJournalFiles.insert(filePath);
    if (!m_toldJournals.insert(keptAt).second) return;
    const std::string& named = filePath.empty() ? keptAt : filePath;
    switch (outcome) {
    case CHeadJournal::JOURNAL_FILE_WAITS:
        AddFailureLine(named + SUFFIX_JOURNAL_KEPT + keptAt + JOURNAL_FILE_WAITS_ADVICE);
        break;
    case CHeadJournal::JOURNAL_SET_ASIDE:
        AddFailureLine(named + SUFFIX_JOURNAL_KEPT + keptAt + JOURNAL_SET_ASIDE_ADVICE);
        break;
    case CHeadJournal::JOURNAL_DAMAGED:
        // What it names cannot be trusted: told by its own place.
        AddFailureLine(keptAt + SUFFIX_JOURNAL_DAMAGED);
        break;
    case CHeadJournal::JOURNAL_UNTRUSTED:
    case CHeadJournal::JOURNAL_DONE:
        AddFailureLine(keptAt + SUFFIX_JOURNAL_KEPT + keptAt + JOURNAL_UNTRUSTED_ADVICE);
        break;
    }
}

void CCryptJobs::RemoveOwnLeftover(const std::string& path) {
    // Known by its name; never a link or anything but a regular file in its place.
    if (platform::InspectEntry(path).kind == platform::EntryKind::Regular) platform::RemoveFile(path);
}

bool CCryptJobs::RemovedAsLeftover(const std::string& path) {
    const size_t separator = platform::LastSeparator(path);
    if (!CFileCipher::IsTemporaryName(separator == std::string::npos ? path : path.substr(separator + 1)))
        return false;
    // What killed jobs left is removed with their journals; a user's file of the name stays.
    CompletePendingJournal();
    return platform::InspectEntry(path).kind == platform::EntryKind::Missing;
}
