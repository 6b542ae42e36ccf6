#include <algorithm>
#include <cstring>
#include <exception>
#include <memory>
#include <vector>

#include "gz/gzip_blocks.h"
#include "jobs/crypt_jobs.h"
#include "jobs/head_journal.h"
#include "jobs/head_read.h"
#include "jobs/job_cipher.h"
#include "jobs/kept_times.h"
#include "jobs/le_bytes.h"
#include "jobs/read_only_lift.h"
#include "jobs/temp_files.h"
#include "platform/dir_search.h"
#include "platform/file.h"
#include "platform/system.h"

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

// What a head job makes before it writes: given the password, the run's signature and the
// CPUs for its blocks, it reads the head (and which file it was) and makes the new one.
struct CCryptJobs::HeadWork {
    bool encrypting = true;
    std::string password;
    int signature[SIGNATURE_LENGTH] = {};
    unsigned cpus = 1;
    Buffer original;
    platform::FileIdentity read;
    // The file its job checked, and the folder its path runs through, held while in flight.
    platform::FileIdentity checked;
    std::shared_ptr<const platform::HeldFolder> folder;
    Buffer head;
    std::vector<uint32_t> headPageChecks;  // the new head's, for the journal that holds the original
    bool made = false;
    const char* message = nullptr;  // shown for a head that could not be made
};

namespace {

// Each head in flight holds its head as read, the gzip member, the sealed form and the new head.
const uint64_t BYTES_PER_HEAD_IN_FLIGHT = 4 * static_cast<uint64_t>(HEAD_SIZE);
// Past this many, more heads in flight only hold more memory: the writes go one at a time.
const unsigned MOST_HEADS_IN_FLIGHT = 8;

}  // namespace

void CCryptJobs::PlanHeadJobs() {
    m_nUsableCpus = platform::UsableCpuCount();
    // At most an eighth of the memory free.
    const uint64_t byMemory = platform::AvailablePhysicalMemory() / 8 / BYTES_PER_HEAD_IN_FLIGHT;
    const uint64_t heads = std::min<uint64_t>(std::min<uint64_t>(m_nUsableCpus, MOST_HEADS_IN_FLIGHT), byMemory);
    m_headPipeline.SetDepth(static_cast<size_t>(std::max<uint64_t>(1, heads)));
}

unsigned CCryptJobs::NextHeadCpus() const {
    // A head alone takes every CPU; among others in flight, its share of them.
    return std::max(1u, m_nUsableCpus / static_cast<unsigned>(m_headPipeline.InFlight() + 1));
}

CCryptJobs::HeadWork CCryptJobs::NewHeadWork(bool encrypting, const std::string& password, unsigned cpus) {
    HeadWork work;
    work.encrypting = encrypting;
    work.password = password;
    work.cpus = cpus;
    work.checked = m_checkedFile;
    work.folder = m_jobFolder;
    work.original = SpareHeadBuffer();
    work.head = SpareHeadBuffer();
    if (encrypting) {
        // The run's signature is fixed by its first seal, in the batch's order.
        if (m_strSignatureText.empty()) m_strSignatureText = platform::LocalTimeStamp();
        SignatureDigits(m_strSignatureText, work.signature);
    }
    return work;
}

std::vector<uint8_t> CCryptJobs::SpareHeadBuffer() {
    if (m_spareHeadBuffers.empty()) return {};
    Buffer spare = std::move(m_spareHeadBuffers.back());
    m_spareHeadBuffers.pop_back();
    return spare;
}

void CCryptJobs::KeepHeadBuffers(HeadWork& work) {
    // Enough for every head in flight, and no more.
    const size_t most = 2 * MOST_HEADS_IN_FLIGHT;
    for (Buffer* buffer : {&work.original, &work.head})
        if (m_spareHeadBuffers.size() < most && buffer->capacity() > 0) m_spareHeadBuffers.push_back(std::move(*buffer));
}

void CCryptJobs::MakeHead(const std::string& path, HeadWork& work) {
    try {
        // A spare buffer keeps its length: only the head is read into it.
        work.original.resize(HEAD_SIZE + 2);
        if (!ReadHead(path, work.original, work.read)) return;
        CJobCipher cipher;
        Buffer member;
        if (work.encrypting) {
            // Compressed and sealed in memory: only the journal and the head reach the disk.
            if (!GzipFitting(work.original.data(), HEAD_SIZE, GZIP_HEAD_MAX, work.cpus, member)) {
                work.message = MSG_TEMP_WRITE_FAILED;
                return;
            }
            Buffer sealed;
            if (cipher.SealBytes(member.data(), member.size(), work.password, work.signature, sealed) != FC_OK) return;
            if (sealed.size() > static_cast<size_t>(SEALED_HEAD_MAX)) {
                work.message = MSG_HEAD_TOO_LARGE;
                return;
            }
            work.head.assign(HEAD_SIZE, 0);
            std::memcpy(work.head.data(), sealed.data(), sealed.size());
            CompleteEncryptedHead(work.head, static_cast<uint32_t>(sealed.size()), cipher.PasswordTag(work.password));
        } else {
            const uint32_t sealedLength = GetLe32(work.original.data() + HEAD_LENGTH_OFFSET);
            if (sealedLength == 0 || sealedLength > SEALED_HEAD_MAX) return;
            // Unsealed straight from the head as read, with the signature it carries.
            std::string signature = CFileCipher::SignatureOf(work.original.data(), sealedLength);
            if (signature.empty()) return;
            int digits[SIGNATURE_LENGTH] = {};
            SignatureDigits(signature, digits);
            if (cipher.UnsealBytes(work.original.data(), sealedLength, work.password, digits, member) != FC_OK) return;
            if (!DecompressHead(member, work.head)) return;
        }
        work.headPageChecks = CHeadJournal::PageChecks(work.head.data(), HEAD_SIZE);
        work.made = true;
    } catch (const std::exception&) {
        work.made = false;
    }
}

bool CCryptJobs::WriteMadeHead(const std::string& path, const HeadWork& work, bool wasReadOnly,
                               const platform::FileTimes& times) {
    if (!work.made) {
        if (work.message != nullptr) m_view.ShowMessage(work.message);
        return false;
    }
    if (work.checked.valid && !work.read.SameFile(work.checked)) return false;
    const auto write = [&] {
        return WriteHead(path, work.head.data(), work.original.data(), work.read, times, false, work.headPageChecks);
    };
    if (!work.encrypting) return write();
    CReadOnlyLift readOnly(path, wasReadOnly);
    if (!readOnly.Lifted() || !write()) return false;
    readOnly.KeepCleared();
    return true;
}

void CCryptJobs::QueueHeadJob(const std::string& path, const std::string& target, const std::string& password,
                              bool encrypting, bool wasReadOnly, const CKeptTimes& times) {
    // The file's own hold of the lock lasts until its head is written: while any head is in
    // flight no other copy holds the lock, reads a head or applies a journal.
    if (!m_lock.Hold(PrivateFolder())) {
        AddFailureLine(path + (encrypting ? SUFFIX_ENCRYPT_FAILED : SUFFIX_HEAD_DECRYPT_FAILED));
        return;
    }
    const std::shared_ptr<HeadWork> work = std::make_shared<HeadWork>(NewHeadWork(encrypting, password, NextHeadCpus()));
    m_headPipeline.Add(
        platform::IdentityOf(target), [work, target] { MakeHead(target, *work); },
        [this, work, path, target, wasReadOnly, times] {
            FinishHeadJob(path, target, *work, wasReadOnly, times);
            m_lock.Release();
            KeepHeadBuffers(*work);
        });
}

void CCryptJobs::FinishHeadJob(const std::string& path, const std::string& target, const HeadWork& work,
                               bool wasReadOnly, const CKeptTimes& times) {
    // A failed head job has written nothing: the file keeps the times it has.
    const bool done = WriteMadeHead(target, work, wasReadOnly, times.Times());
    if (done) times.Restore();
    if (work.encrypting) {
        if (done)
            AddSuccessLine(path + SUFFIX_ENCRYPTED);
        else
            AddFailureLine(path + SUFFIX_ENCRYPT_FAILED);
    } else if (done) {
        AddSuccessLine(path + SUFFIX_DECRYPTED);
    } else {
        AddFailureLine(path + SUFFIX_HEAD_DECRYPT_FAILED);
    }
}

void CCryptJobs::FinishHeadJobs() { m_headPipeline.FinishAll(); }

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
    HeadWork work = NewHeadWork(true, password, m_nUsableCpus);
    MakeHead(path, work);
    return WriteMadeHead(path, work, wasReadOnly, times);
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
    HeadWork work = NewHeadWork(false, password, m_nUsableCpus);
    MakeHead(path, work);
    return WriteMadeHead(path, work, false, times);
}

// Overwrites the head in place under a journal, so an interruption at any instant leaves
// a head the journal completes: the old one put back, or (forward) the new one finished.
bool CCryptJobs::WriteHead(const std::string& path, const uint8_t* head, const uint8_t* original,
                           const platform::FileIdentity& read, const platform::FileTimes& times, bool forward,
                           const std::vector<uint32_t>& heldOutChecks) {
    // The journal comes only once the file is held: a journal for a file that will not open
    // could never be applied.
    platform::File file;
    if (!file.Open(path, platform::OpenMode::Update)) return false;
    // Written to or replaced since its head was read: it keeps what it holds now.
    if (!file.Identity().Unchanged(read) || !platform::IdentityOf(path).SameFile(read)) return false;
    if (!m_lock.StillHeld()) return TellLockLost();
    const std::string resolved = platform::ResolvedPath(path);
    const CHeadJournal::Target target = CHeadJournal::Target::Of(file, resolved.empty() ? path : resolved, times);
    const std::vector<uint32_t> checks =
        heldOutChecks.empty() ? CHeadJournal::PageChecks(forward ? original : head, HEAD_SIZE) : heldOutChecks;
    const auto writeJournal = [&](CHeadJournal& journal) {
        return forward ? journal.WriteForwardWithChecks(target, head, HEAD_SIZE, checks)
                       : journal.WriteWithChecks(target, original, HEAD_SIZE, checks);
    };
    // The private folder's reused journal, unless it still holds a record of its own (a job
    // that could not apply it left it for a later one): then one made for this job alone.
    CHeadJournal journal(platform::JoinPath(PrivateFolder(), REUSED_JOURNAL_NAME), CHeadJournal::JOURNAL_REUSED);
    if (!writeJournal(journal)) {
        journal = CHeadJournal(platform::JoinPath(PrivateFolder(), platform::NewOwnName(JOURNAL_KIND)));
        if (!writeJournal(journal)) {
            m_view.ShowMessage(MSG_TEMP_CREATE_FAILED);
            return false;
        }
    }
    // Nor written to while the journal was: the journal holds a head the file no longer has.
    if (!file.Identity().Unchanged(read)) {
        journal.Retire();
        return false;
    }
    // Another copy let in meanwhile may be applying the journal: the head stays as it was.
    if (!m_lock.StillHeld()) {
        journal.Retire();
        return TellLockLost();
    }
    bool written = file.Seek(0) && file.Write(head, HEAD_SIZE) && file.Flush();
    written = file.Close() && written;
    if (written && journal.Retire()) return true;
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
        const bool reused = name == REUSED_JOURNAL_NAME;
        if (reused || platform::IsOwnName(name, JOURNAL_KIND)) {
            CHeadJournal journal(search.Path(), reused ? CHeadJournal::JOURNAL_REUSED : CHeadJournal::JOURNAL_ONCE);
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
