#include "jobs/temp_files.h"

#include <sstream>
#include <vector>

#include "jobs/job_texts.h"
#include "platform/fs.h"
#include "platform/held_folder.h"

namespace {

// A record: the temporary file's path and a line feed, then, once it is made,
// "volume file-number creation-time" and a line feed; then, before the file is swapped
// with its source, "volume file-number length last-write" of the source as read.
const size_t RECORD_MAX = 32768 + 64;

struct Record {
    std::string path;
    bool made = false;
    uint64_t volume = 0;
    uint64_t fileId = 0;
    uint64_t creation = 0;
    // The source the name may hold instead, swapped with it.
    bool swapped = false;
    platform::FileIdentity source;
};

// False when the record cannot be read or holds no path; `foreign` when it is not this
// user's alone, or no regular file.
bool ReadRecord(const std::string& recordPath, Record& record, bool& foreign) {
    foreign = platform::InspectEntry(recordPath).kind != platform::EntryKind::Regular;
    platform::File file;
    if (foreign || !file.Open(recordPath, platform::OpenMode::Read)) return false;
    foreign = !file.IsPrivate();
    std::vector<char> bytes(RECORD_MAX + 1);
    const int64_t got = foreign ? -1 : file.Read(bytes.data(), bytes.size());
    if (got < 0 || got > static_cast<int64_t>(RECORD_MAX)) return false;
    std::istringstream in(std::string(bytes.data(), static_cast<size_t>(got)));
    if (!std::getline(in, record.path) || in.eof() || record.path.empty()) return false;
    in >> record.volume >> record.fileId >> record.creation;
    record.made = in && in.get() == '\n';
    if (!record.made) return true;
    platform::FileIdentity& source = record.source;
    in >> source.volume >> source.fileId >> source.length >> source.lastWrite;
    record.swapped = in && in.get() == '\n';
    return true;
}

std::string NameOf(const std::string& path) {
    const size_t separator = platform::LastSeparator(path);
    return separator == std::string::npos ? path : path.substr(separator + 1);
}

// The recorded file itself, a regular file of the engine's names: the same file number on
// the same volume, made at the same instant where the system keeps that instant. Killed
// before the number was in, the job had written nothing yet: the file it made is empty.
bool IsRecordedFile(const Record& record) {
    if (!CFileCipher::IsTemporaryName(NameOf(record.path)) ||
        platform::InspectEntry(record.path).kind != platform::EntryKind::Regular)
        return false;
    const platform::FileIdentity now = platform::IdentityOf(record.path);
    if (!now.valid) return false;
    if (!record.made) return now.length == 0;
    // Killed between the swap and the removal: the source as read, never one written since.
    if (record.swapped && now.volume == record.source.volume && now.fileId == record.source.fileId)
        return now.length == record.source.length && now.lastWrite == record.source.lastWrite;
    if (now.volume != record.volume || now.fileId != record.fileId) return false;
    return record.creation == 0 || platform::ReadFileTimes(record.path).creation == record.creation;
}

// Writes `text` at the start of an open record of this user's alone, spaces after it to the
// record's length: what an earlier record left there reads as nothing.
bool RewriteOpenRecord(platform::File& file, const std::string& text) {
    const int64_t length = file.PrivateLength();
    if (length < 0) return false;
    std::string bytes = text;
    if (static_cast<int64_t>(bytes.size()) < length) bytes.resize(static_cast<size_t>(length), ' ');
    return file.WriteAt(0, bytes.data(), bytes.size());
}

}  // namespace

std::string CIdleRecords::Take(const std::string& folder) {
    for (auto it = m_records.begin(); it != m_records.end(); ++it) {
        if (it->folder != folder) continue;
        std::string path = std::move(it->path);
        m_records.erase(it);
        return path;
    }
    return {};
}

void CIdleRecords::Give(const std::string& folder, const std::string& recordPath) {
    m_records.push_back(Idle{folder, recordPath});
}

void CIdleRecords::RemoveAll() {
    for (const Idle& idle : m_records) platform::RemoveFile(idle.path);
    m_records.clear();
}

std::string COwnTemporaries::ReusedRecord(const std::string& line, platform::File& record) {
    if (m_idle == nullptr) return {};
    const std::string recordPath = m_idle->Take(m_privateFolder);
    if (recordPath.empty()) return {};
    if (record.Open(recordPath, platform::OpenMode::Update) && RewriteOpenRecord(record, line)) return recordPath;
    // Removed or replaced meanwhile (another copy clears the folder of what holds no record).
    record.Close();
    platform::RemoveFile(recordPath);
    return {};
}

void COwnTemporaries::Making(const std::string& path) {
    if (m_privateFolder.empty()) return;
    // A path through a held folder's handle means nothing to the next process.
    const std::string line = platform::LastingPath(path) + '\n';
    Written written;
    written.end = static_cast<int64_t>(line.size());
    written.recordPath = ReusedRecord(line, written.open);
    if (written.recordPath.empty()) {
        if (!written.open.CreateOwn(m_privateFolder, TEMP_RECORD_KIND, written.recordPath)) return;
        if (!written.open.Write(line.data(), line.size())) {
            written.open.Close();
            platform::RemoveFile(written.recordPath);
            return;
        }
    }
    if (platform::WRITERS_KEEP_READERS_OUT && !written.open.Close()) {
        platform::RemoveFile(written.recordPath);
        return;
    }
    m_records[path] = std::move(written);
}

void COwnTemporaries::Made(const std::string& path, platform::File& file) {
    const platform::FileIdentity identity = file.Identity();
    if (!identity.valid) return;
    std::ostringstream text;
    text << identity.volume << ' ' << identity.fileId << ' ' << file.Clock().birth << '\n';
    AddLine(path, text.str());
}

void COwnTemporaries::MayHold(const std::string& path, const platform::FileIdentity& source) {
    if (!source.valid || !platform::SYSTEM_SWAPS_NAMES) return;
    std::ostringstream text;
    text << source.volume << ' ' << source.fileId << ' ' << source.length << ' ' << source.lastWrite << '\n';
    AddLine(path, text.str());
}

bool COwnTemporaries::Reach(Written& written) {
    return written.open.IsOpen() || written.open.Open(written.recordPath, platform::OpenMode::Update);
}

void COwnTemporaries::AddLine(const std::string& path, const std::string& line) {
    const auto found = m_records.find(path);
    if (found == m_records.end()) return;
    Written& written = found->second;
    if (Reach(written) && written.open.WriteAt(written.end, line.data(), line.size()))
        written.end += static_cast<int64_t>(line.size());
    if (platform::WRITERS_KEEP_READERS_OUT) written.open.Close();
}

void COwnTemporaries::Gone(const std::string& path) {
    const auto found = m_records.find(path);
    if (found == m_records.end()) return;
    Written written = std::move(found->second);
    m_records.erase(found);
    const bool cleared = Reach(written) && RewriteOpenRecord(written.open, std::string());
    if (!written.open.Close() || !cleared || m_idle == nullptr)
        platform::RemoveFile(written.recordPath);
    else
        m_idle->Give(m_privateFolder, written.recordPath);
}

bool RemoveRecordedLeftover(const std::string& recordPath) {
    Record record;
    bool foreign = false;
    const bool read = ReadRecord(recordPath, record, foreign);
    if (foreign) return false;
    if (read && IsRecordedFile(record) && !platform::RemoveFile(record.path)) return false;
    return platform::RemoveFile(recordPath);
}

bool RemoveIfExists(const std::string& path) {
    return !platform::FileExists(path) || platform::RemoveFile(path);
}
