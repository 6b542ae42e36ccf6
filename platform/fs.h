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
// job makes again after any interruption can stay in the cache.
enum class Durability { OnDisk, Cached };
// Replaces `to` by `from` in one step: either name holds a whole file at every instant.
bool RenameOver(const std::string& from, const std::string& to, Durability durability = Durability::OnDisk);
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
bool WriteFileTimes(const std::string& path, const FileTimes& times);
// Whether the platform keeps a creation time of its own on this path.
bool KeepsCreationTime(const std::string& path);

}  // namespace platform
