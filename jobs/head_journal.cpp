#include "jobs/head_journal.h"

#include <cstring>
#include <vector>

#include "gz/crc32.h"
#include "jobs/head_layout.h"
#include "jobs/le_bytes.h"
#include "jobs/temp_files.h"
#include "platform/file.h"

namespace {

// Layout: magic, path length, path, head length, head, times valid, three times, CRC-32 of all before.
const char JOURNAL_MAGIC[8] = {'O', 'S', 'T', 'H', 'J', 'N', 'L', '2'};
const size_t MAX_PATH_BYTES = 32768;
const size_t MAX_HEAD_BYTES = static_cast<size_t>(HEAD_SIZE);
const size_t CHECK_SIZE = 4;
const size_t TIMES_SIZE = 1 + 3 * 8;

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
    std::vector<uint8_t> head;
    platform::FileTimes times;
};

CHeadJournal::CHeadJournal(std::string journalPath) : m_path(std::move(journalPath)) {}

bool CHeadJournal::Exists() const { return platform::FileExists(m_path); }

bool CHeadJournal::Remove() { return RemoveIfExists(m_path); }

bool CHeadJournal::Write(const std::string& filePath, const uint8_t* head, size_t headLength,
                         const platform::FileTimes& times) {
    if (filePath.size() > MAX_PATH_BYTES || headLength > MAX_HEAD_BYTES) return false;
    // The head goes to the file from the caller's buffer: only the small fields around it are built here.
    std::vector<uint8_t> front(JOURNAL_MAGIC, JOURNAL_MAGIC + sizeof JOURNAL_MAGIC);
    AppendLe32(front, static_cast<uint32_t>(filePath.size()));
    front.insert(front.end(), filePath.begin(), filePath.end());
    AppendLe32(front, static_cast<uint32_t>(headLength));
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
    if (file.Open(m_path, platform::OpenMode::Create)) {
        const bool written = file.Write(front.data(), front.size()) && file.Write(head, headLength) &&
                             file.Write(back.data(), back.size()) && file.Flush();
        if (file.Close() && written) return true;
    }
    Remove();
    return false;
}

CHeadJournal::ReadResult CHeadJournal::Read(Record& record) const {
    platform::File file;
    if (!file.Open(m_path, platform::OpenMode::Read)) return READ_FAILED;
    const int64_t size = file.Size();
    if (size < 0) return READ_FAILED;
    const int64_t largest = sizeof JOURNAL_MAGIC + 4 + MAX_PATH_BYTES + 4 + MAX_HEAD_BYTES + TIMES_SIZE + CHECK_SIZE;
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
    uint32_t headLength = 0;
    if (!path || !reader.TakeLe32(headLength) || headLength > MAX_HEAD_BYTES) return false;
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

bool CHeadJournal::Apply(const Record& record) {
    // The file is gone: there is nothing left to put back.
    if (!platform::FileExists(record.filePath)) return true;
    platform::File file;
    if (!file.Open(record.filePath, platform::OpenMode::Update)) return false;
    const bool restored = file.Seek(0) && file.Write(record.head.data(), record.head.size()) && file.Flush();
    if (!file.Close() || !restored) return false;
    if (record.times.valid) platform::WriteFileTimes(record.filePath, record.times);
    return true;
}

bool CHeadJournal::CompletePending() {
    if (!Exists()) return true;
    Record record;
    switch (Read(record)) {
    case READ_FAILED:
        return false;
    case READ_WHOLE:
        if (!Apply(record)) return false;
        break;
    case READ_TORN:
        break;
    }
    return Remove();
}
