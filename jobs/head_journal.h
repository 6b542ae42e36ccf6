#pragma once
// The undo record of an in-place head write. Written and flushed before the head
// of a file is overwritten and removed after the new head is on the disk, so a job
// killed in between leaves enough to put the old head back.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "platform/fs.h"

class CHeadJournal {
public:
    explicit CHeadJournal(std::string journalPath);

    bool Exists() const;
    // Saves the file's current head and times; false (and no journal) when it cannot be written whole.
    bool Write(const std::string& filePath, const uint8_t* head, size_t headLength, const platform::FileTimes& times);
    // A whole journal puts its head and times back into its file; a torn or foreign one is
    // dropped, since the head write never starts before the journal is complete.
    // False when a whole journal could not be applied and stays pending.
    bool CompletePending();
    bool Remove();

private:
    struct Record;
    enum ReadResult { READ_WHOLE, READ_TORN, READ_FAILED };
    ReadResult Read(Record& record) const;
    static bool Parse(const std::vector<uint8_t>& bytes, Record& record);
    static bool Apply(const Record& record);

    std::string m_path;
};
