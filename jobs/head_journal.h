#pragma once
// The undo record of an in-place head write. Written and flushed before the head of a
// file is overwritten and removed after the new head is on the disk, so a job killed in
// between leaves enough to put the old head back. It binds to the file it was written
// for: its absolute path, its volume and number there, its length, and what each page of
// its head may hold (the old bytes or the new ones). Only a journal of this user's that
// still matches all of that is ever applied.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "platform/fs.h"

class CHeadJournal {
public:
    explicit CHeadJournal(std::string journalPath);

    const std::string& Path() const { return m_path; }
    // Saves the file's current head and times, and the new head's page checks; false
    // (and no journal) when it cannot be written whole.
    bool Write(const std::string& filePath, const platform::FileIdentity& identity, const uint8_t* head,
               const uint8_t* newHead, size_t headLength, const platform::FileTimes& times);

    enum Outcome {
        JOURNAL_DONE,   // applied, or torn (the head write never started): removed
        JOURNAL_KEPT    // cannot be applied now (file gone, changed, unwritable, or not this user's): kept
    };
    // filePath: the file a kept journal is for, when it can be read.
    Outcome CompletePending(std::string& filePath);
    bool Remove();

private:
    struct Record;
    enum ReadResult { READ_WHOLE, READ_TORN, READ_FAILED };
    ReadResult Read(Record& record) const;
    static bool Parse(const std::vector<uint8_t>& bytes, Record& record);
    static bool Apply(const Record& record);

    std::string m_path;
};
