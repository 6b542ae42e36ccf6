#pragma once
// What a file job reads of its file before it rewrites it, in one open: the times first
// (reading may move the last access), then the length and the bytes the checks look at.
#include <cstddef>
#include <cstdint>
#include <string>

#include "platform/file.h"
#include "platform/fs.h"
#include "platform/held_folder.h"

class CFileProbe {
public:
    // Opened for update where it can be, so the same open tells whether the file could be
    // written now; for reading otherwise (a read-only or held file).
    explicit CFileProbe(const std::string& path);
    CFileProbe(const CFileProbe&) = delete;
    CFileProbe& operator=(const CFileProbe&) = delete;

    bool IsOpen() const { return m_file.IsOpen(); }
    // Why the file could not be opened or measured.
    unsigned ErrorCode() const { return m_nErrorCode; }
    bool OpensForUpdate() const { return m_bForUpdate; }
    // Which file was opened, as it was then.
    const platform::FileIdentity& Identity() const { return m_identity; }
    const platform::FileTimes& Times() const { return m_times; }
    // -1 when the file could not be opened or measured.
    int64_t Length() const { return m_nLength; }
    // The names (hard links) of the open file now; 0 when unknown.
    uint64_t Links();
    // A container's signature from the first bytes; empty when the file does not start like one.
    std::string Signature();
    // Whether the n bytes at offset are exactly `bytes`.
    bool Holds(int64_t offset, const char* bytes, size_t n);
    // Whether the open file is the entry `name` of the folder itself, no link put there.
    bool IsEntryOf(const platform::HeldFolder& folder, const std::string& name);
    // Lets the file go before a step opens it in a way of its own.
    void Close() { m_file.Close(); }
    // The open file, for a step that goes on in it, when it was opened for update: such an
    // open holds the file as the step's own would. nullptr otherwise.
    platform::File* FileForUpdate() { return m_bForUpdate && IsOpen() ? &m_file : nullptr; }

private:
    platform::File m_file;
    bool m_bForUpdate = false;
    platform::FileTimes m_times;
    platform::FileIdentity m_identity;
    int64_t m_nLength = -1;
    unsigned m_nErrorCode = 0;
};
