#pragma once
// File-system services by path. Paths are UTF-8 on every platform.
#include <cstdint>
#include <string>

namespace platform {

extern const char PATH_SEPARATOR;  // '\\' on Windows, '/' elsewhere

std::string JoinPath(const std::string& folder, const std::string& name);
// Index of the last separator, or npos. Windows takes '\\' and '/'.
size_t LastSeparator(const std::string& path);
bool EndsWithSeparator(const std::string& path);

bool FileExists(const std::string& path);       // a file or a folder
bool IsFolder(const std::string& path);
// Length from the directory entry; -1 when it cannot be read or names a folder.
int64_t FileLength(const std::string& path);

bool RemoveFile(const std::string& path);

// Whether a step returns only once the disk holds its result. A working copy that its
// job makes again after any interruption can stay in the cache. FolderLater: the file's data
// is on the disk, but the folder's record of the new name only once FlushFolder is called
// (one flush for many renames in a folder); nobody may be told the step is done before.
enum class Durability { OnDisk, FolderLater, Cached };
// The renames done in folder survive a crash once this returns (best effort: some file
// systems cannot flush a folder; Windows writes renames through to the disk at once).
void FlushFolder(const std::string& folder);
// Whether a rename lasts only once its folder is flushed (false on Windows, where a rename
// that must last is written through to the disk as it is made).
extern const bool RENAMES_WAIT_FOR_FOLDER_FLUSH;
// The folder whose record holds path's name: the one to flush after a rename to path.
std::string FolderOfEntry(const std::string& path);
// Replaces `to` by `from` in one step: either name holds a whole file at every instant.
bool RenameOver(const std::string& from, const std::string& to, Durability durability = Durability::OnDisk);
// Swaps what two names hold in one step: each name holds one of the two files at every
// instant. Unsupported where the system or the file system has no such step (Windows
// always): nothing has moved then.
enum class Exchange { Done, Unsupported, Failed };
// False where the system never has that step (Windows): there a name never holds the file
// it was to be swapped with.
extern const bool SYSTEM_SWAPS_NAMES;
Exchange ExchangeFiles(const std::string& first, const std::string& second,
                       Durability durability = Durability::OnDisk);
// A working copy: it stays in the cache, as the system's own copy leaves it.
bool CopyFileOver(const std::string& from, const std::string& to);

bool IsReadOnly(const std::string& path);
bool ClearReadOnly(const std::string& path);   // keeps the other attributes
bool SetReadOnly(const std::string& path);

// Creation, last access and last write, as the platform's 64-bit file times:
// FILETIME ticks (100 ns since 1601) on Windows, nanoseconds since 1970 elsewhere.
// A zero time is unknown when read and left alone when written. Elsewhere than
// on Windows the creation time is the birth time where the file system keeps
// one and can never be written.
struct FileTimes {
    bool valid = false;
    uint64_t creation = 0;
    uint64_t lastAccess = 0;
    uint64_t lastWrite = 0;
};
FileTimes ReadFileTimes(const std::string& path);
// One second, and the clock now, in those file times.
extern const uint64_t FILE_TIME_SECOND;
uint64_t FileTimeNow();
// When a file was made, last changed in any way (written, or its times, mode or owner set:
// no program can set this one) and last written, as the system keeps them (File::Clock).
// A birth of 0 is one the system does not keep (always so on Windows).
struct FileClock {
    bool valid = false;
    uint64_t birth = 0;
    uint64_t change = 0;
    uint64_t lastWrite = 0;
};
bool WriteFileTimes(const std::string& path, const FileTimes& times);
// Whether the platform keeps a creation time of its own on this path.
bool KeepsCreationTime(const std::string& path);

// The absolute path of what path leads to, every link followed; empty when it cannot be
// found. A file's identity and its journal are bound to this form.
std::string ResolvedPath(const std::string& path);

// Which file a path names and what it holds, for checks that it is still the one a job
// read: the volume and the file's number on it, its length and last write, and how many
// names it has (hard links).
struct FileIdentity {
    bool valid = false;
    uint64_t volume = 0;
    uint64_t fileId = 0;
    int64_t length = -1;
    uint64_t lastWrite = 0;
    uint64_t links = 0;

    bool SameFile(const FileIdentity& other) const {
        return valid && other.valid && volume == other.volume && fileId == other.fileId;
    }
    bool Unchanged(const FileIdentity& other) const {
        return SameFile(other) && length == other.length && lastWrite == other.lastWrite;
    }
};

// What a path names itself, a final link not followed.
enum class EntryKind { Missing, Regular, Folder, Link, Other };  // Other: device, pipe, socket
struct EntryInfo {
    EntryKind kind = EntryKind::Missing;
    uint64_t links = 0;     // names of a regular file (hard links)
    FileIdentity identity;  // of the entry itself, which a job checks it still reaches (InspectEntry on
                            // Windows leaves it out)
};
EntryInfo InspectEntry(const std::string& path);

FileIdentity IdentityOf(const std::string& path);
// The same of what the path names itself, a final link not followed: the check that an
// open file is still the one at its path.
FileIdentity EntryIdentityOf(const std::string& path);
// Volumes are known by folder for a batch (Windows, where asking one is slow); forgotten at its
// end, since a removable disk may come back as another under the same name.
void ForgetVolumes();

// Names the program gives its own files: a fixed mark, 16 random hexadecimal digits and
// a kind (".ostrilan-0123456789abcdef.tmp"). No user names a file so, and a leftover of a
// killed job is known by its name.
std::string NewOwnName(const std::string& kind);
bool IsOwnName(const std::string& name, const std::string& kind);

// The folder of this user's temporary files and journals: made if need be, owner-only
// and owned by this user, or refused. Windows: the local application data folder's
// "Ostrilan"; elsewhere $XDG_STATE_HOME/ostrilan or ~/.local/state/ostrilan.
std::string DefaultPrivateFolder();
// Why a private folder was refused. Elsewhere than on Windows every folder above it must be
// this user's or the system's (root's), and writable by no one else unless sticky: whoever
// may rename a folder on the way may move the private folder away, lock and all.
enum class FolderRefusal {
    None,
    NotAbsolute,
    CannotMake,      // error: why the system refused
    NotAFolder,      // a file, or a link, in its place
    OtherOwner,      // another user's folder (above it: neither this user's nor root's)
    OthersMayWrite,  // above it, writable by its group or by all, and not sticky
    Unreadable       // error: why it could not be looked at
};
struct PrivateFolderCheck {
    FolderRefusal refusal = FolderRefusal::None;
    std::string folder;   // the folder refused: the private folder or one above it
    unsigned error = 0;   // the system's code, for CannotMake and Unreadable

    explicit operator bool() const { return refusal == FolderRefusal::None; }
};
inline PrivateFolderCheck RefusedFolder(FolderRefusal refusal, const std::string& folder, unsigned error = 0) {
    return PrivateFolderCheck{refusal, folder, error};
}
PrivateFolderCheck SecurePrivateFolder(const std::string& folder);

}  // namespace platform
