#pragma once
// The file beside a source that becomes it: made under a name of the program's own
// (CFileCipher::IsTemporaryName), exclusively and owner-only, given the source's access rules
// before any byte reaches it, and put in the source's place only while the source is still the
// file read. Whatever stays of it is still on the temporary-file log, so the next job removes it.
#include <string>

#include "crypto/file_cipher.h"
#include "crypto/source_check.h"
#include "platform/file.h"

// The kind of those names (platform::NewOwnName).
const char BESIDE_FILE_KIND[] = "tmp";

class CBesideFile {
public:
    CBesideFile(platform::Durability durability, ITemporaryFileLog* log) : m_durability(durability), m_log(log) {}
    ~CBesideFile();
    CBesideFile(const CBesideFile&) = delete;
    CBesideFile& operator=(const CBesideFile&) = delete;

    // FC_OK, FC_DEST_ERROR, or the FC_*_NOT_KEPT code of what the source's rules could not give.
    int Create(const std::string& path, platform::File& source);
    platform::File& File() { return m_file; }
    const std::string& Path() const { return m_path; }
    // The source's metadata, its data on the disk when it must be, and the handle closed,
    // so the file can replace the source.
    bool Finish(platform::File& source);
    // Takes the source's place unless the source was written to, replaced or given another
    // name since it was read (FC_SOURCE_CHANGED, FC_HARD_LINKED; FC_REPLACE_ERROR when the
    // system refuses). Swapped with the source in one step where the system has one, and the
    // file that came out checked once more; swapped back when it is not the file read.
    int Replace(platform::File& source, const SourceState& read, const std::string& path);

private:
    bool CreateBeside(const std::string& source);
    bool RenameOverSource(const std::string& source);
    platform::Exchange ExchangeWith(const std::string& source, const platform::FileIdentity& read);
    void ExchangeBack(const std::string& source);

    platform::Durability m_durability;
    ITemporaryFileLog* m_log;
    std::string m_path;
    platform::File m_file;
    platform::FileIdentity m_finished;
    bool m_bKept = false;
};
