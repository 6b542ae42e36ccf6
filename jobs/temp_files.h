#pragma once
// The engine's temporary files beside the files it rewrites, accounted for in the private
// folder: each name is recorded there before its file is made, then which file it is, and the
// record goes once the file is gone. A file of that name is removed later only when a record
// proves a killed job made it; a user's own file of the same name is never one.
#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "crypto/file_cipher.h"
#include "platform/file.h"

// Record files that hold no record now, kept for the next temporary files of one call of the
// jobs: a record rewritten in place makes and removes no file in the private folder per file.
// A record holding no record is all spaces, which a later process removes as no record.
class CIdleRecords {
public:
    CIdleRecords() = default;
    CIdleRecords(const CIdleRecords&) = delete;
    CIdleRecords& operator=(const CIdleRecords&) = delete;
    ~CIdleRecords() { RemoveAll(); }

    // One of `folder`'s to rewrite; empty when there is none.
    std::string Take(const std::string& folder);
    void Give(const std::string& folder, const std::string& recordPath);
    // The call of the jobs is over.
    void RemoveAll();

private:
    struct Idle {
        std::string folder;
        std::string path;
    };
    std::vector<Idle> m_records;
};

class COwnTemporaries : public ITemporaryFileLog {
public:
    // idle: where records go once their file is gone, and come from, if anywhere.
    explicit COwnTemporaries(std::string privateFolder, CIdleRecords* idle = nullptr)
        : m_privateFolder(std::move(privateFolder)), m_idle(idle) {}
    COwnTemporaries(const COwnTemporaries&) = delete;
    COwnTemporaries& operator=(const COwnTemporaries&) = delete;

    // A file that could not be recorded is only never removed as a leftover.
    void Making(const std::string& path) override;
    void Made(const std::string& path, platform::File& file) override;
    void MayHold(const std::string& path, const platform::FileIdentity& source) override;
    void Gone(const std::string& path) override;

private:
    struct Written {
        std::string recordPath;
        int64_t end = 0;  // where its next line goes
        // Open between its lines where that keeps no reader out (platform::WRITERS_KEEP_READERS_OUT):
        // another copy or a backup may read it at any time.
        platform::File open;
    };
    // Adds a line to a record.
    void AddLine(const std::string& path, const std::string& line);
    // The record open for its next line; false when it cannot be.
    static bool Reach(Written& written);
    // A record of the idle ones, rewritten to hold `line` alone and left open in `record`;
    // empty when there is none.
    std::string ReusedRecord(const std::string& line, platform::File& record);

    std::string m_privateFolder;
    CIdleRecords* m_idle;
    std::map<std::string, Written> m_records;  // temporary file -> its record
};

// What a record in the private folder names: its temporary file, when that is still the very
// file recorded, is removed; then the record. A record this user did not write alone stays,
// and is never followed. True when the record is gone.
bool RemoveRecordedLeftover(const std::string& recordPath);

// Removes path when it exists; true when it is gone afterwards.
bool RemoveIfExists(const std::string& path);
