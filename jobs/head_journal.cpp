#include "jobs/head_journal.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "gz/crc32.h"
#include "jobs/head_layout.h"
#include "jobs/le_bytes.h"
#include "jobs/temp_files.h"
#include "platform/file.h"

namespace {

// Layout: magic, path length, path, volume, file number, length, head length, the CRC-32
// of each page of the new head, the old head, times valid, three times, CRC-32 of all before.
const char JOURNAL_MAGIC[8] = {'O', 'S', 'T', 'H', 'J', 'N', 'L', '3'};
const size_t MAX_PATH_BYTES = 32768;
const size_t MAX_HEAD_BYTES = static_cast<size_t>(HEAD_SIZE);
const size_t PAGE = 4096;
const size_t CHECK_SIZE = 4;
const size_t IDENTITY_SIZE = 3 * 8;
const size_t TIMES_SIZE = 1 + 3 * 8;

size_t PageCount(size_t headLength) { return (headLength + PAGE - 1) / PAGE; }
size_t PageLength(size_t headLength, size_t page) { return std::min(PAGE, headLength - page * PAGE); }

void AppendLe32(std::vector<uint8_t>& out, uint32_t value) {
    uint8_t bytes[4];
    PutLe32(bytes, value);
    out.insert(out.end(), bytes, bytes + 4);
}

void AppendLe64(std::vector<uint8_t>& out, uint64_t value) {
    uint8_t bytes[8];
    PutLe64(bytes, value);
    out.insert(out.end(), bytes, bytes + 8);
}

// Reads fields front to back, refusing any that would run past the end.
class CFieldReader {
public:
    CFieldReader(const uint8_t* data, size_t size) : m_data(data), m_size(size) {}

    const uint8_t* Take(size_t n) {
        if (n > m_size - m_pos) return nullptr;
        const uint8_t* field = m_data + m_pos;
        m_pos += n;
        return field;
    }
    bool TakeLe32(uint32_t& value) {
        const uint8_t* field = Take(4);
        if (field) value = GetLe32(field);
        return field != nullptr;
    }
    bool TakeLe64(uint64_t& value) {
        const uint8_t* field = Take(8);
        if (field) value = GetLe64(field);
        return field != nullptr;
    }
    size_t Position() const { return m_pos; }

private:
    const uint8_t* m_data;
    size_t m_size;
    size_t m_pos = 0;
};

}  // namespace

struct CHeadJournal::Record {
    std::string filePath;
    platform::FileIdentity identity;
    std::vector<uint32_t> newPageChecks;
    std::vector<uint8_t> head;
    platform::FileTimes times;
};

CHeadJournal::CHeadJournal(std::string journalPath) : m_path(std::move(journalPath)) {}

bool CHeadJournal::Remove() { return RemoveIfExists(m_path); }

bool CHeadJournal::Write(const std::string& filePath, const platform::FileIdentity& identity, const uint8_t* head,
                         const uint8_t* newHead, size_t headLength, const platform::FileTimes& times) {
    if (filePath.size() > MAX_PATH_BYTES || headLength > MAX_HEAD_BYTES || !identity.valid) return false;
    // The head goes to the file from the caller's buffer: only the small fields around it are built here.
    std::vector<uint8_t> front(JOURNAL_MAGIC, JOURNAL_MAGIC + sizeof JOURNAL_MAGIC);
    AppendLe32(front, static_cast<uint32_t>(filePath.size()));
    front.insert(front.end(), filePath.begin(), filePath.end());
    AppendLe64(front, identity.volume);
    AppendLe64(front, identity.fileId);
    AppendLe64(front, static_cast<uint64_t>(identity.length));
    AppendLe32(front, static_cast<uint32_t>(headLength));
    for (size_t page = 0; page < PageCount(headLength); ++page)
        AppendLe32(front, Crc32(0, newHead + page * PAGE, PageLength(headLength, page)));
    std::vector<uint8_t> back;
    back.push_back(times.valid ? 1 : 0);
    AppendLe64(back, times.creation);
    AppendLe64(back, times.lastAccess);
    AppendLe64(back, times.lastWrite);
    uint32_t check = Crc32(0, front.data(), front.size());
    check = Crc32(check, head, headLength);
    check = Crc32(check, back.data(), back.size());
    AppendLe32(back, check);

    platform::File file;
    if (file.CreateNew(m_path)) {
        const bool written = file.Write(front.data(), front.size()) && file.Write(head, headLength) &&
                             file.Write(back.data(), back.size()) && file.Flush();
        if (file.Close() && written) return true;
        Remove();
    }
    return false;
}

CHeadJournal::ReadResult CHeadJournal::Read(Record& record) const {
    // Never through a link, and never one another user could have written.
    if (platform::InspectEntry(m_path).kind != platform::EntryKind::Regular) return READ_FAILED;
    platform::File file;
    if (!file.Open(m_path, platform::OpenMode::Read) || !file.IsPrivate()) return READ_FAILED;
    const int64_t size = file.Size();
    if (size < 0) return READ_FAILED;
    const int64_t largest = sizeof JOURNAL_MAGIC + 4 + MAX_PATH_BYTES + IDENTITY_SIZE + 4 +
                            PageCount(MAX_HEAD_BYTES) * 4 + MAX_HEAD_BYTES + TIMES_SIZE + CHECK_SIZE;
    if (size < static_cast<int64_t>(CHECK_SIZE) || size > largest) return READ_TORN;
    std::vector<uint8_t> bytes(static_cast<size_t>(size));
    if (file.Read(bytes.data(), bytes.size()) != size) return READ_FAILED;
    file.Close();
    return Parse(bytes, record) ? READ_WHOLE : READ_TORN;
}

bool CHeadJournal::Parse(const std::vector<uint8_t>& bytes, Record& record) {
    const size_t bodySize = bytes.size() - CHECK_SIZE;
    if (Crc32(0, bytes.data(), bodySize) != GetLe32(bytes.data() + bodySize)) return false;

    CFieldReader reader(bytes.data(), bodySize);
    const uint8_t* magic = reader.Take(sizeof JOURNAL_MAGIC);
    if (!magic || std::memcmp(magic, JOURNAL_MAGIC, sizeof JOURNAL_MAGIC) != 0) return false;
    uint32_t pathLength = 0;
    if (!reader.TakeLe32(pathLength) || pathLength == 0 || pathLength > MAX_PATH_BYTES) return false;
    const uint8_t* path = reader.Take(pathLength);
    uint64_t length = 0;
    uint32_t headLength = 0;
    if (!path || !reader.TakeLe64(record.identity.volume) || !reader.TakeLe64(record.identity.fileId) ||
        !reader.TakeLe64(length) || !reader.TakeLe32(headLength) || headLength > MAX_HEAD_BYTES)
        return false;
    record.identity.valid = true;
    record.identity.length = static_cast<int64_t>(length);
    record.newPageChecks.resize(PageCount(headLength));
    for (uint32_t& pageCheck : record.newPageChecks)
        if (!reader.TakeLe32(pageCheck)) return false;
    const uint8_t* head = reader.Take(headLength);
    const uint8_t* valid = reader.Take(1);
    if (!head || !valid) return false;
    if (!reader.TakeLe64(record.times.creation) || !reader.TakeLe64(record.times.lastAccess) ||
        !reader.TakeLe64(record.times.lastWrite) || reader.Position() != bodySize)
        return false;
    record.times.valid = *valid == 1;
    record.filePath.assign(reinterpret_cast<const char*>(path), pathLength);
    record.head.assign(head, head + headLength);
    return true;
}

namespace {

// Each page of the head now is the old one or the new one, but for at most one where the
// write broke off: a head write of this journal stopped there. Anything else is a file
// the journal was not written for.
bool HeadFromThisWrite(platform::File& file, const std::vector<uint8_t>& oldHead,
                       const std::vector<uint32_t>& newPageChecks) {
    std::vector<uint8_t> now(oldHead.size());
    if (!file.Seek(0) || file.Read(now.data(), now.size()) != static_cast<int64_t>(now.size())) return false;
    int brokenPages = 0;
    for (size_t page = 0; page < newPageChecks.size(); ++page) {
        const size_t at = page * PAGE;
        const size_t length = PageLength(now.size(), page);
        if (std::memcmp(now.data() + at, oldHead.data() + at, length) == 0) continue;
        if (Crc32(0, now.data() + at, length) == newPageChecks[page]) continue;
        if (++brokenPages > 1) return false;
    }
    return true;
}

}  // namespace

bool CHeadJournal::Apply(const Record& record) {
    const platform::FileIdentity bound = record.identity;
    if (platform::InspectEntry(record.filePath).kind != platform::EntryKind::Regular) return false;
    platform::File file;
    if (!file.Open(record.filePath, platform::OpenMode::Update)) return false;
    const platform::FileIdentity now = file.Identity();
    if (!now.SameFile(bound) || now.length != bound.length) return false;
    if (!HeadFromThisWrite(file, record.head, record.newPageChecks)) return false;
    const bool restored = file.Seek(0) && file.Write(record.head.data(), record.head.size()) && file.Flush();
    if (!file.Close() || !restored) return false;
    if (record.times.valid) platform::WriteFileTimes(record.filePath, record.times);
    return true;
}

CHeadJournal::Outcome CHeadJournal::CompletePending(std::string& filePath) {
    filePath.clear();
    Record record;
    switch (Read(record)) {
    case READ_FAILED:
        return JOURNAL_KEPT;
    case READ_WHOLE:
        filePath = record.filePath;
        if (!Apply(record)) return JOURNAL_KEPT;
        break;
    case READ_TORN:
        break;
    }
    return Remove() ? JOURNAL_DONE : JOURNAL_KEPT;
}
