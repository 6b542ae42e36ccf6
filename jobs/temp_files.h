#pragma once
// The engine's temporary files beside the files it rewrites, accounted for in the private
// folder: each name is recorded there before its file is made, then which file it is, and the
// record goes once the file is gone. A file of that name is removed later only when a record
// proves a killed job made it; a user's own file of the same name is never one.
#include <map>
#include <string>

#include "crypto/file_cipher.h"
#include "platform/file.h"

class COwnTemporaries : public ITemporaryFileLog {
public:
    explicit COwnTemporaries(std::string privateFolder) : m_privateFolder(std::move(privateFolder)) {}
    COwnTemporaries(const COwnTemporaries&) = delete;
    COwnTemporaries& operator=(const COwnTemporaries&) = delete;

    // A file that could not be recorded is only never removed as a leftover.
    void Making(const std::string& path) override;
    void Made(const std::string& path, platform::File& file) override;
    void MayHold(const std::string& path, const platform::FileIdentity& source) override;
    void Gone(const std::string& path) override;

private:
    // Adds a line to a record; closed between lines, so no record is ever held open
    // (another copy or a backup may read it at any time).
    void AddLine(const std::string& path, const std::string& line);

    std::string m_privateFolder;
    std::map<std::string, std::string> m_records;  // temporary file -> its record
};

// What a record in the private folder names: its temporary file, when that is still the very
// file recorded, is removed; then the record. A record this user did not write alone stays,
// and is never followed. True when the record is gone.
bool RemoveRecordedLeftover(const std::string& recordPath);

// Removes path when it exists; true when it is gone afterwards.
bool RemoveIfExists(const std::string& path);
