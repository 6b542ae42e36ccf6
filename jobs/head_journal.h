#pragma once
// The record of an in-place head write. Written and flushed before the head of a file is
// overwritten and retired after the new head is on the disk, so a job killed in between
// leaves enough to complete it: an undo record holds the old head and puts it back, a redo
// record holds the new head and finishes the write (for an old head that must never reach
// the disk again, as plain bytes must not). Either holds one head whole and page checks of
// the other. It is applied only to the file it was written for, in a state that write alone
// can leave: the same file (volume, number, birth) of the same length, changed and written
// only while the job ran (or not since it was read), its head new pages first, then at most
// one page being written, then old pages. The record names the file it was made as itself,
// so a copy of it (a backup put back) is never applied.
//
// A journal kept for reuse (JOURNAL_REUSED: the private folder's one journal file) is made
// once, at the largest record's length, and rewritten in place by every job: its first bytes
// say whether it holds a record, written last over a record and cleared first when the job
// is done, so a job killed while it wrote the record left no record, and its head untouched.
// While a record is written or cleared they say so, and the next job clears what a job killed
// then left. It is reused only when it holds none; a pending one stays as it is, for the next job.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "platform/file.h"
#include "platform/fs.h"

class CHeadJournal {
public:
    // The file a journal is for, as the job holds it just before its head write.
    struct Target {
        std::string path;                  // absolute
        platform::FileIdentity identity;   // volume, number, length
        platform::FileClock clock;         // birth, change and last write then
        platform::FileTimes times;         // what the file gets back with its old head
        uint64_t startedAt = 0;            // the clock as the journal is written

        static Target Of(platform::File& file, std::string path, const platform::FileTimes& times);
    };

    enum Storage {
        JOURNAL_ONCE,    // made for one job and removed after it
        JOURNAL_REUSED   // kept at its path, marked empty after each job
    };
    explicit CHeadJournal(std::string journalPath, Storage storage = JOURNAL_ONCE);

    const std::string& Path() const { return m_path; }
    // Saves the file's current head and the new head's page checks; false (and no journal)
    // when it cannot be written whole. The journal takes its name only once it is on the disk;
    // a reused one is rewritten where it lies, and refused (false) while it holds a record.
    bool Write(const Target& target, const uint8_t* head, const uint8_t* newHead, size_t headLength);
    // The same as a redo record: saves the new head and the current head's page checks, and
    // completing it writes the new head.
    bool WriteForward(const Target& target, const uint8_t* head, const uint8_t* newHead, size_t headLength);
    // The same two, given the page checks of the head the record does not hold (the new head
    // for Write, the current one for WriteForward), made beforehand away from the lock.
    bool WriteWithChecks(const Target& target, const uint8_t* head, size_t headLength,
                         const std::vector<uint32_t>& newPageChecks);
    bool WriteForwardWithChecks(const Target& target, const uint8_t* newHead, size_t headLength,
                                const std::vector<uint32_t>& pageChecks);
    static std::vector<uint32_t> PageChecks(const uint8_t* head, size_t headLength);
    // The job is done with it: a reused journal is marked empty, any other removed.
    bool Retire();
    // Whether it holds a record for the next job to look at (a reused journal that cannot be
    // read counts as one).
    bool Pending() const;

    enum Outcome {
        JOURNAL_DONE,        // applied, nothing left to undo, or removed as torn before its head write: gone
        JOURNAL_FILE_WAITS,  // its file is there but changed since, or cannot be written now: kept where it is
        JOURNAL_UNTRUSTED,   // not this user's alone, or unreadable: kept where it is, never used
        JOURNAL_SET_ASIDE,   // its file is gone or another, or this is a copy of the record: set aside
        JOURNAL_DAMAGED      // not a whole record of this program's: set aside
    };
    // filePath: the file a journal is for, when that can be read from it; keptAt: where it
    // lies after (a journal set aside is never read again).
    Outcome CompletePending(std::string& filePath, std::string& keptAt);
    bool Remove();

private:
    struct Record;
    enum Direction : uint8_t { UNDO = 0, REDO = 1 };
    enum ReadResult { READ_WHOLE, READ_EMPTY, READ_CLEARING, READ_COPY, READ_DAMAGED, READ_FAILED };
    ReadResult Read(Record& record) const;
    static bool Parse(const std::vector<uint8_t>& bytes, bool exact, Record& record);
    Outcome Apply(const Record& record) const;
    // held: the head the record holds; otherPageChecks: those of the head it does not.
    bool WriteDirected(const Target& target, Direction direction, const uint8_t* held, size_t headLength,
                       const std::vector<uint32_t>& otherPageChecks);
    bool WriteRecord(const Target& target, Direction direction, const uint8_t* held, size_t headLength,
                     const std::vector<uint32_t>& otherPageChecks) const;
    Outcome SetAside(Outcome outcome, std::string& keptAt) const;
    // A record as it goes to the file: the fields before the head held, its stored pages, the fields after.
    struct RecordBytes {
        std::vector<uint8_t> front;
        std::vector<uint8_t> gathered;   // the stored pages, when some were left out
        const uint8_t* stored = nullptr;  // the head itself when every page is stored, else gathered
        size_t storedSize = 0;
        std::vector<uint8_t> back;
        size_t Length() const { return front.size() + storedSize + back.size(); }
        // Moved, never copied: `stored` may point into `gathered`, whose buffer a move keeps.
        RecordBytes() = default;
        RecordBytes(RecordBytes&&) = default;
        RecordBytes(const RecordBytes&) = delete;
        RecordBytes& operator=(const RecordBytes&) = delete;
    };
    bool WriteInPlace(const RecordBytes& record);
    static RecordBytes RecordOf(const Target& target, const platform::FileIdentity& own,
                                const platform::FileClock& ownClock, Direction direction, const uint8_t* held,
                                size_t headLength, const std::vector<uint32_t>& otherPageChecks);
    std::string PartPath() const;
    std::string SetAsidePath() const;

    std::string m_path;
    Storage m_storage;
    platform::File m_file;  // a reused journal, open from its record's write to its retirement
    size_t m_recordLength = 0;  // what this job wrote into a reused journal, cleared when it retires
};
