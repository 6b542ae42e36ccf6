#include "jobs/head_journal.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

#include "gz/crc32.h"
#include "jobs/head_layout.h"
#include "jobs/job_texts.h"
#include "jobs/le_bytes.h"
#include "jobs/temp_files.h"
#include "platform/file.h"

namespace {

// Layout: magic; the record's length; the journal file's own volume, number and birth; path
// length, path; the file's volume, number, length, birth, change and last write; the clock
// as it was written; head length, direction (0 undo, 1 redo), the CRC-32 of each page of
// the head not held (undo: the new head; redo: the old), a byte for each page of the head
// held (1 stored, 0 all zero and left out: a sealed head is mostly its zero padding), its
// stored pages; times valid, three times; CRC-32 of all before. A reused journal file may
// be longer than its record. An older layout is not read.
const char JOURNAL_MAGIC[8] = {'O', 'S', 'T', 'H', 'J', 'N', 'L', '6'};
// The first bytes of a reused journal that holds no record.
const char JOURNAL_EMPTY[8] = {'O', 'S', 'T', 'H', 'J', 'N', 'L', '-'};
// The same while a record is being written or cleared: what follows may hold part of one,
// which the next job clears.
const char JOURNAL_CLEARING[8] = {'O', 'S', 'T', 'H', 'J', 'N', 'L', '~'};
const size_t MAGIC_SIZE = sizeof JOURNAL_MAGIC;
const size_t MAX_PATH_BYTES = 32768;
const size_t MAX_HEAD_BYTES = static_cast<size_t>(HEAD_SIZE);
const size_t PAGE = 4096;
const size_t CHECK_SIZE = 4;
const size_t LENGTH_SIZE = 4;
const size_t OWN_SIZE = 3 * 8;
const size_t TARGET_SIZE = 7 * 8;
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

// The journal's path with its kind changed: the same random name, another kind.
std::string WithKind(const std::string& journalPath, const std::string& kind) {
    const std::string own = std::string(".") + JOURNAL_KIND;
    if (journalPath.size() >= own.size() && journalPath.compare(journalPath.size() - own.size(), own.size(), own) == 0)
        return journalPath.substr(0, journalPath.size() - own.size()) + "." + kind;
    return journalPath + "." + kind;
}

// The longest record there is: a reused journal is made this long once, so no rewrite of it
// ever has to find room on the disk.
size_t LargestRecord() {
    return MAGIC_SIZE + LENGTH_SIZE + OWN_SIZE + 4 + MAX_PATH_BYTES + TARGET_SIZE + 4 + 1 + PageCount(MAX_HEAD_BYTES) * 5 +
           MAX_HEAD_BYTES + TIMES_SIZE + CHECK_SIZE;
}

bool IsZero(const uint8_t* bytes, size_t length) {
    return length == 0 || (bytes[0] == 0 && std::memcmp(bytes, bytes + 1, length - 1) == 0);
}

// For each page of `head` whether a record stores it; true when it stores all.
bool MapPages(const uint8_t* head, size_t headLength, std::vector<uint8_t>& pageMap) {
    pageMap.clear();
    bool all = true;
    for (size_t page = 0; page < PageCount(headLength); ++page) {
        const bool keep = !IsZero(head + page * PAGE, PageLength(headLength, page));
        pageMap.push_back(keep ? 1 : 0);
        all = all && keep;
    }
    return all;
}

void GatherPages(const uint8_t* head, size_t headLength, const std::vector<uint8_t>& pageMap,
                 std::vector<uint8_t>& gathered) {
    gathered.clear();
    for (size_t page = 0; page < pageMap.size(); ++page) {
        const uint8_t* at = head + page * PAGE;
        if (pageMap[page] != 0) gathered.insert(gathered.end(), at, at + PageLength(headLength, page));
    }
}

// A time the interrupted job can have given a file: from when its journal was written
// (less what a file system that keeps coarse times rounds away) to a little after.
bool InJobWindow(uint64_t time, uint64_t startedAt) {
    const uint64_t coarse = 2 * platform::FILE_TIME_SECOND;
    const uint64_t window = 10 * platform::FILE_TIME_SECOND;
    return time + coarse >= startedAt && time <= startedAt + window;
}

}  // namespace

struct CHeadJournal::Record {
    uint64_t ownVolume = 0;
    uint64_t ownFileId = 0;
    uint64_t ownBirth = 0;
    std::string filePath;
    platform::FileIdentity identity;
    platform::FileClock clock;
    uint64_t startedAt = 0;
    Direction direction = UNDO;
    std::vector<uint32_t> otherPageChecks;
    std::vector<uint8_t> head;  // the one held: the old head to put back, or the new one to finish
    platform::FileTimes times;
};

CHeadJournal::Target CHeadJournal::Target::Of(platform::File& file, std::string path, const platform::FileTimes& times) {
    Target target;
    target.path = std::move(path);
    target.identity = file.Identity();
    target.clock = file.Clock();
    target.times = times;
    target.startedAt = platform::FileTimeNow();
    return target;
}

CHeadJournal::CHeadJournal(std::string journalPath, Storage storage)
    : m_path(std::move(journalPath)), m_storage(storage) {}

namespace {

// A name of the program's own beside the journal: the next job finds and removes a part, and
// no later journal takes the place of one set aside.
std::string OwnNameBeside(const std::string& journalPath, const std::string& kind) {
    const size_t separator = platform::LastSeparator(journalPath);
    const std::string name = platform::NewOwnName(kind);
    return separator == std::string::npos ? name : platform::JoinPath(journalPath.substr(0, separator), name);
}

}  // namespace

std::string CHeadJournal::PartPath() const {
    return m_storage == JOURNAL_REUSED ? OwnNameBeside(m_path, JOURNAL_PART_KIND) : WithKind(m_path, JOURNAL_PART_KIND);
}

std::string CHeadJournal::SetAsidePath() const {
    return m_storage == JOURNAL_REUSED ? OwnNameBeside(m_path, JOURNAL_SET_ASIDE_KIND)
                                       : WithKind(m_path, JOURNAL_SET_ASIDE_KIND);
}

bool CHeadJournal::Remove() { return RemoveIfExists(m_path); }

bool CHeadJournal::Pending() const {
    if (!platform::FileExists(m_path)) return false;
    if (m_storage != JOURNAL_REUSED) return true;
    platform::File file;
    char mark[MAGIC_SIZE] = {};
    return !file.Open(m_path, platform::OpenMode::Read) ||
           file.Read(mark, MAGIC_SIZE) != static_cast<int64_t>(MAGIC_SIZE) ||
           std::memcmp(mark, JOURNAL_EMPTY, MAGIC_SIZE) != 0;
}

bool CHeadJournal::Retire() {
    if (m_storage != JOURNAL_REUSED) return Remove();
    // The file stays as long as it is, for the next job. The mark first, then the record's
    // bytes cleared: an undo record of an encryption held the plain head, which must not
    // outlast its job in a file any more than in the one a removed journal was. Only the
    // record this job wrote (all the file when that is not known): the rest was cleared
    // before, and bytes rewritten needlessly would reach the disk with the next record's flush.
    if (!m_file.IsOpen() && !m_file.Open(m_path, platform::OpenMode::Update)) return false;
    const int64_t size = m_file.Size();
    const int64_t recordEnd = m_recordLength > 0 ? std::min(static_cast<int64_t>(m_recordLength), size) : size;
    const size_t cleared = recordEnd > static_cast<int64_t>(MAGIC_SIZE) ? static_cast<size_t>(recordEnd) - MAGIC_SIZE : 0;
    m_recordLength = 0;
    const bool marked = m_file.Seek(0) && m_file.Write(JOURNAL_CLEARING, MAGIC_SIZE);
    // Once marked, the job is done whatever the clearing does: no record is left, and what
    // stays of it is cleared by the next job that finds the mark.
    static const uint8_t zeros[256 * 1024] = {};
    bool clear = marked;
    for (size_t left = cleared; clear && left > 0;) {
        const size_t step = std::min(left, sizeof zeros);
        clear = m_file.Write(zeros, step);
        left -= step;
    }
    if (clear && m_file.Seek(0)) m_file.Write(JOURNAL_EMPTY, MAGIC_SIZE);
    return m_file.Close() && marked;
}

std::vector<uint32_t> CHeadJournal::PageChecks(const uint8_t* head, size_t headLength) {
    std::vector<uint32_t> checks;
    for (size_t page = 0; page < PageCount(headLength); ++page)
        checks.push_back(Crc32(0, head + page * PAGE, PageLength(headLength, page)));
    return checks;
}

bool CHeadJournal::Write(const Target& target, const uint8_t* head, const uint8_t* newHead, size_t headLength) {
    if (headLength > MAX_HEAD_BYTES) return false;
    return WriteDirected(target, UNDO, head, headLength, PageChecks(newHead, headLength));
}

bool CHeadJournal::WriteForward(const Target& target, const uint8_t* head, const uint8_t* newHead,
                                size_t headLength) {
    if (headLength > MAX_HEAD_BYTES) return false;
    return WriteDirected(target, REDO, newHead, headLength, PageChecks(head, headLength));
}

bool CHeadJournal::WriteWithChecks(const Target& target, const uint8_t* head, size_t headLength,
                                   const std::vector<uint32_t>& newPageChecks) {
    if (headLength > MAX_HEAD_BYTES) return false;
    return WriteDirected(target, UNDO, head, headLength, newPageChecks);
}

bool CHeadJournal::WriteForwardWithChecks(const Target& target, const uint8_t* newHead, size_t headLength,
                                          const std::vector<uint32_t>& pageChecks) {
    if (headLength > MAX_HEAD_BYTES) return false;
    return WriteDirected(target, REDO, newHead, headLength, pageChecks);
}

bool CHeadJournal::WriteDirected(const Target& target, Direction direction, const uint8_t* head, size_t headLength,
                                 const std::vector<uint32_t>& otherPageChecks) {
    if (m_storage != JOURNAL_REUSED || platform::InspectEntry(m_path).kind == platform::EntryKind::Missing)
        return WriteRecord(target, direction, head, headLength, otherPageChecks);
    if (target.path.size() > MAX_PATH_BYTES || otherPageChecks.size() != PageCount(headLength) ||
        !target.identity.valid || !target.clock.valid)
        return false;
    // Rewritten only while it holds no record: a pending one waits for the next job to apply it.
    char mark[MAGIC_SIZE] = {};
    if (!m_file.Open(m_path, platform::OpenMode::Update) || !m_file.IsPrivate() ||
        m_file.Read(mark, MAGIC_SIZE) != static_cast<int64_t>(MAGIC_SIZE) ||
        std::memcmp(mark, JOURNAL_EMPTY, MAGIC_SIZE) != 0) {
        m_file.Close();
        return false;
    }
    const RecordBytes record = RecordOf(target, m_file.Identity(), m_file.Clock(), direction, head, headLength, otherPageChecks);
    return WriteInPlace(record);
}

bool CHeadJournal::WriteInPlace(const RecordBytes& record) {
    m_recordLength = record.Length();
    // The mark last: until it is written the file holds no record, whatever else is in it,
    // and a job killed meanwhile leaves the mark that has the next job clear it.
    bool written = m_file.Seek(0) && m_file.Write(JOURNAL_CLEARING, MAGIC_SIZE) &&
                   m_file.Write(record.front.data() + MAGIC_SIZE, record.front.size() - MAGIC_SIZE) &&
                   m_file.Write(record.stored, record.storedSize) &&
                   m_file.Write(record.back.data(), record.back.size()) && m_file.Seek(0) &&
                   m_file.Write(record.front.data(), MAGIC_SIZE);
    written = written && m_file.Flush();
    if (written) return true;
    // Its head was never touched: a record that may have reached the file is of no use.
    Retire();
    return false;
}

CHeadJournal::RecordBytes CHeadJournal::RecordOf(const Target& target, const platform::FileIdentity& own,
                                                 const platform::FileClock& ownClock, Direction direction,
                                                 const uint8_t* head, size_t headLength,
                                                 const std::vector<uint32_t>& otherPageChecks) {
    RecordBytes record;
    std::vector<uint8_t> pageMap;
    if (MapPages(head, headLength, pageMap)) {
        record.stored = head;
        record.storedSize = headLength;
    } else {
        GatherPages(head, headLength, pageMap, record.gathered);
        record.stored = record.gathered.data();
        record.storedSize = record.gathered.size();
    }
    std::vector<uint8_t>& front = record.front;
    front.assign(JOURNAL_MAGIC, JOURNAL_MAGIC + MAGIC_SIZE);
    const size_t length = MAGIC_SIZE + LENGTH_SIZE + OWN_SIZE + 4 + target.path.size() + TARGET_SIZE + 4 + 1 +
                          otherPageChecks.size() * 4 + pageMap.size() + record.storedSize + TIMES_SIZE + CHECK_SIZE;
    AppendLe32(front, static_cast<uint32_t>(length));
    AppendLe64(front, own.volume);
    AppendLe64(front, own.fileId);
    AppendLe64(front, ownClock.birth);
    AppendLe32(front, static_cast<uint32_t>(target.path.size()));
    front.insert(front.end(), target.path.begin(), target.path.end());
    AppendLe64(front, target.identity.volume);
    AppendLe64(front, target.identity.fileId);
    AppendLe64(front, static_cast<uint64_t>(target.identity.length));
    AppendLe64(front, target.clock.birth);
    AppendLe64(front, target.clock.change);
    AppendLe64(front, target.clock.lastWrite);
    AppendLe64(front, target.startedAt);
    AppendLe32(front, static_cast<uint32_t>(headLength));
    front.push_back(direction);
    for (uint32_t pageCheck : otherPageChecks) AppendLe32(front, pageCheck);
    front.insert(front.end(), pageMap.begin(), pageMap.end());
    std::vector<uint8_t>& back = record.back;
    back.push_back(target.times.valid ? 1 : 0);
    AppendLe64(back, target.times.creation);
    AppendLe64(back, target.times.lastAccess);
    AppendLe64(back, target.times.lastWrite);
    uint32_t check = Crc32(0, front.data(), front.size());
    check = Crc32(check, record.stored, record.storedSize);
    check = Crc32(check, back.data(), back.size());
    AppendLe32(back, check);
    return record;
}

bool CHeadJournal::WriteRecord(const Target& target, Direction direction, const uint8_t* head, size_t headLength,
                               const std::vector<uint32_t>& otherPageChecks) const {
    if (target.path.size() > MAX_PATH_BYTES || headLength > MAX_HEAD_BYTES ||
        otherPageChecks.size() != PageCount(headLength) || !target.identity.valid || !target.clock.valid)
        return false;
    // Written under a name of its own kind, and named a journal once whole on the disk: a
    // journal cut short by a kill is never met, and that leftover means the head was never touched.
    const std::string part = PartPath();
    platform::File file;
    if (!file.CreateNew(part)) return false;
    const platform::FileIdentity own = file.Identity();
    const platform::FileClock ownClock = file.Clock();

    const RecordBytes record = RecordOf(target, own, ownClock, direction, head, headLength, otherPageChecks);
    // A reused journal gets its full length now, once.
    const std::vector<uint8_t> room(m_storage == JOURNAL_REUSED ? LargestRecord() - record.Length() : 0, 0);

    const bool written = own.valid && ownClock.valid && file.Write(record.front.data(), record.front.size()) &&
                         file.Write(record.stored, record.storedSize) &&
                         file.Write(record.back.data(), record.back.size()) &&
                         (room.empty() || file.Write(room.data(), room.size())) && file.Flush();
    if (file.Close() && written && platform::RenameOver(part, m_path)) return true;
    RemoveIfExists(part);
    return false;
}

CHeadJournal::ReadResult CHeadJournal::Read(Record& record) const {
    // Never through a link, and never one another user could have written.
    if (platform::InspectEntry(m_path).kind != platform::EntryKind::Regular) return READ_FAILED;
    platform::File file;
    if (!file.Open(m_path, platform::OpenMode::Read) || !file.IsPrivate()) return READ_FAILED;
    const int64_t size = file.Size();
    if (size < 0) return READ_FAILED;
    if (size < static_cast<int64_t>(MAGIC_SIZE) || size > static_cast<int64_t>(LargestRecord())) return READ_DAMAGED;
    // A reused journal that holds no record is read no further, and costs no buffer of its
    // length: every job looks at it once.
    uint8_t mark[MAGIC_SIZE];
    if (file.Read(mark, MAGIC_SIZE) != static_cast<int64_t>(MAGIC_SIZE)) return READ_FAILED;
    if (std::memcmp(mark, JOURNAL_EMPTY, MAGIC_SIZE) == 0) return READ_EMPTY;
    if (std::memcmp(mark, JOURNAL_CLEARING, MAGIC_SIZE) == 0) return READ_CLEARING;
    std::vector<uint8_t> bytes(static_cast<size_t>(size));
    std::memcpy(bytes.data(), mark, MAGIC_SIZE);
    const int64_t rest = size - static_cast<int64_t>(MAGIC_SIZE);
    if (file.Read(bytes.data() + MAGIC_SIZE, static_cast<size_t>(rest)) != rest) return READ_FAILED;
    const platform::FileIdentity own = file.Identity();
    const platform::FileClock ownClock = file.Clock();
    file.Close();
    // A journal made for one job is exactly its record; a reused one is longer.
    if (!Parse(bytes, m_storage != JOURNAL_REUSED, record)) return READ_DAMAGED;
    // The journal a job wrote, not a copy of it: a copy is another file, or one born later.
    if (!own.valid || !ownClock.valid || own.volume != record.ownVolume || own.fileId != record.ownFileId ||
        ownClock.birth != record.ownBirth)
        return READ_COPY;
    // A reused journal keeps its number: its record must have been written by the job it
    // names, not put back over it later (a backup written into the same file).
    if (m_storage == JOURNAL_REUSED && !InJobWindow(ownClock.change, record.startedAt)) return READ_COPY;
    return READ_WHOLE;
}

bool CHeadJournal::Parse(const std::vector<uint8_t>& bytes, bool exact, Record& record) {
    if (bytes.size() < MAGIC_SIZE + LENGTH_SIZE + CHECK_SIZE) return false;
    const size_t recordLength = GetLe32(bytes.data() + MAGIC_SIZE);
    if (recordLength < MAGIC_SIZE + LENGTH_SIZE + CHECK_SIZE || recordLength > bytes.size() ||
        (exact && recordLength != bytes.size()))
        return false;
    const size_t bodySize = recordLength - CHECK_SIZE;
    if (Crc32(0, bytes.data(), bodySize) != GetLe32(bytes.data() + bodySize)) return false;

    CFieldReader reader(bytes.data(), bodySize);
    const uint8_t* magic = reader.Take(MAGIC_SIZE);
    if (!magic || std::memcmp(magic, JOURNAL_MAGIC, MAGIC_SIZE) != 0 || !reader.Take(LENGTH_SIZE)) return false;
    uint32_t pathLength = 0;
    if (!reader.TakeLe64(record.ownVolume) || !reader.TakeLe64(record.ownFileId) || !reader.TakeLe64(record.ownBirth) ||
        !reader.TakeLe32(pathLength) || pathLength == 0 || pathLength > MAX_PATH_BYTES)
        return false;
    const uint8_t* path = reader.Take(pathLength);
    uint64_t length = 0;
    uint32_t headLength = 0;
    if (!path || !reader.TakeLe64(record.identity.volume) || !reader.TakeLe64(record.identity.fileId) ||
        !reader.TakeLe64(length) || !reader.TakeLe64(record.clock.birth) || !reader.TakeLe64(record.clock.change) ||
        !reader.TakeLe64(record.clock.lastWrite) || !reader.TakeLe64(record.startedAt) ||
        !reader.TakeLe32(headLength) || headLength > MAX_HEAD_BYTES)
        return false;
    record.identity.valid = true;
    record.identity.length = static_cast<int64_t>(length);
    record.clock.valid = true;
    const uint8_t* direction = reader.Take(1);
    if (!direction || (*direction != UNDO && *direction != REDO)) return false;
    record.direction = static_cast<Direction>(*direction);
    record.otherPageChecks.resize(PageCount(headLength));
    for (uint32_t& pageCheck : record.otherPageChecks)
        if (!reader.TakeLe32(pageCheck)) return false;
    const uint8_t* pageMap = reader.Take(PageCount(headLength));
    if (!pageMap) return false;
    record.head.assign(headLength, 0);
    for (size_t page = 0; page < PageCount(headLength); ++page) {
        if (pageMap[page] > 1) return false;
        if (pageMap[page] == 0) continue;
        const size_t length = PageLength(headLength, page);
        const uint8_t* stored = reader.Take(length);
        if (!stored) return false;
        std::memcpy(record.head.data() + page * PAGE, stored, length);
    }
    const uint8_t* valid = reader.Take(1);
    if (!valid) return false;
    if (!reader.TakeLe64(record.times.creation) || !reader.TakeLe64(record.times.lastAccess) ||
        !reader.TakeLe64(record.times.lastWrite) || reader.Position() != bodySize)
        return false;
    record.times.valid = *valid == 1;
    record.filePath.assign(reinterpret_cast<const char*>(path), pathLength);
    return true;
}

namespace {

// The file's times as the job left them: not changed since it read them, or changed and
// written while it ran. A later write, or times set by hand, fall outside.
bool TimesFromThisWrite(const platform::FileClock& now, const platform::FileClock& bound, uint64_t startedAt) {
    const bool untouched = now.change == bound.change && now.lastWrite == bound.lastWrite;
    if (!untouched && !InJobWindow(now.change, startedAt)) return false;
    if (!untouched && !InJobWindow(now.lastWrite, startedAt)) return false;
    return true;
}

// The head a write from front to back leaves when it breaks off: new pages, then at most
// one page being written, then old pages. A page the same old and new fits either place.
// The journal holds one of the two heads (the new one when heldIsNew) and checks the other.
bool HeadFromThisWrite(const std::vector<uint8_t>& now, const std::vector<uint8_t>& held,
                       const std::vector<uint32_t>& otherPageChecks, bool heldIsNew) {
    bool newPagesEnded = false;
    bool oldPagesBegan = false;
    int tornPages = 0;
    for (size_t page = 0; page < otherPageChecks.size(); ++page) {
        const size_t at = page * PAGE;
        const size_t length = PageLength(now.size(), page);
        const bool isHeld = std::memcmp(now.data() + at, held.data() + at, length) == 0;
        const bool isOther = Crc32(0, now.data() + at, length) == otherPageChecks[page];
        const bool isOld = heldIsNew ? isOther : isHeld;
        const bool isNew = heldIsNew ? isHeld : isOther;
        if (isNew && !isOld && newPagesEnded) return false;
        if (!isNew && !isOld) {
            if (oldPagesBegan) return false;
            if (++tornPages > 1) return false;
        }
        if (!isNew) newPagesEnded = true;
        if (isOld && !isNew) oldPagesBegan = true;
    }
    return true;
}

}  // namespace

CHeadJournal::Outcome CHeadJournal::Apply(const Record& record) const {
    const platform::FileIdentity& bound = record.identity;
    // Another file, or none, at the path: nothing of it is this journal's to put back.
    if (platform::InspectEntry(record.filePath).kind != platform::EntryKind::Regular) return JOURNAL_SET_ASIDE;
    platform::File file;
    if (!file.Open(record.filePath, platform::OpenMode::Update)) return JOURNAL_FILE_WAITS;
    const platform::FileIdentity now = file.Identity();
    const platform::FileClock clock = file.Clock();
    if (!now.valid || !clock.valid) return JOURNAL_FILE_WAITS;
    if (now.volume != bound.volume) return JOURNAL_SET_ASIDE;
    if (now.fileId != bound.fileId) return JOURNAL_SET_ASIDE;
    // The same number given to a file made since the journal.
    if (clock.birth != record.clock.birth) return JOURNAL_SET_ASIDE;
    if (now.length != bound.length) return JOURNAL_FILE_WAITS;

    std::vector<uint8_t> head(record.head.size());
    if (!file.Seek(0) || file.Read(head.data(), head.size()) != static_cast<int64_t>(head.size()))
        return JOURNAL_FILE_WAITS;
    const bool fromThisWrite = TimesFromThisWrite(clock, record.clock, record.startedAt);
    const bool forward = record.direction == REDO;
    // The head held whole: nothing to undo (the write never began, or this journal was applied
    // already), or nothing left to finish; the times only if nobody set them since.
    if (head == record.head) {
        const bool untouched = clock.change == record.clock.change && clock.lastWrite == record.clock.lastWrite;
        file.Close();
        // Times that cannot be given back now keep the journal, so a later job gives them.
        const bool timesDue = fromThisWrite && !untouched && record.times.valid;
        if (timesDue && !platform::WriteFileTimes(record.filePath, record.times)) return JOURNAL_FILE_WAITS;
        return JOURNAL_DONE;
    }
    if (!fromThisWrite) return JOURNAL_FILE_WAITS;
    if (!HeadFromThisWrite(head, record.head, record.otherPageChecks, forward)) return JOURNAL_FILE_WAITS;

    // Completed as the job would write it now, under a journal of now: one that breaks off
    // is completed by a later job however late, as the job's own write would be.
    if (!WriteRecord(Target::Of(file, record.filePath, record.times), record.direction, record.head.data(),
                     record.head.size(), record.otherPageChecks))
        return JOURNAL_FILE_WAITS;
    // Undone from the last page to the first, finished from the first to the last: at every
    // instant the head is new pages, then old ones.
    const size_t pages = record.otherPageChecks.size();
    bool restored = true;
    for (size_t step = 0; step < pages && restored; ++step) {
        const size_t at = (forward ? step : pages - 1 - step) * PAGE;
        restored = file.Seek(static_cast<int64_t>(at)) &&
                   file.Write(record.head.data() + at, PageLength(record.head.size(), at / PAGE));
    }
    restored = restored && file.Flush();
    if (!file.Close() || !restored) return JOURNAL_FILE_WAITS;
    if (record.times.valid && !platform::WriteFileTimes(record.filePath, record.times)) return JOURNAL_FILE_WAITS;
    return JOURNAL_DONE;
}

CHeadJournal::Outcome CHeadJournal::SetAside(Outcome outcome, std::string& keptAt) const {
    // Under a kind no job reads: told once, it never stops a job again.
    const std::string aside = SetAsidePath();
    if (platform::RenameOver(m_path, aside, platform::Durability::Cached)) keptAt = aside;
    return outcome;
}

CHeadJournal::Outcome CHeadJournal::CompletePending(std::string& filePath, std::string& keptAt) {
    // Read, replaced or set aside by its name from here on: no handle of its record's write stays.
    m_file.Close();
    filePath.clear();
    keptAt = m_path;
    Record record;
    switch (Read(record)) {
    case READ_EMPTY:
        return JOURNAL_DONE;
    case READ_CLEARING:
        // Cleared whole: which record it held, and how long, is not known.
        return Retire() ? JOURNAL_DONE : JOURNAL_FILE_WAITS;
    case READ_FAILED:
        return JOURNAL_UNTRUSTED;
    case READ_DAMAGED:
        return SetAside(JOURNAL_DAMAGED, keptAt);
    case READ_COPY:
        filePath = record.filePath;
        return SetAside(JOURNAL_SET_ASIDE, keptAt);
    case READ_WHOLE:
        break;
    }
    filePath = record.filePath;
    const Outcome outcome = Apply(record);
    if (outcome == JOURNAL_SET_ASIDE) return SetAside(outcome, keptAt);
    if (outcome != JOURNAL_DONE) return outcome;
    return Retire() ? JOURNAL_DONE : JOURNAL_FILE_WAITS;
}
