#include "platform/fs.h"

#include <windows.h>

#include "platform/faults.h"
#include "platform/os_error.h"
#include "platform/wide_win.h"

namespace platform {

const char PATH_SEPARATOR = '\\';

namespace {

constexpr DWORD NO_ATTRIBUTES = INVALID_FILE_ATTRIBUTES;
// One day in FILETIME ticks: how far KeepsCreationTime moves the creation time.
constexpr uint64_t ONE_DAY = 864000000000ull;

// A handle for reading or writing a path's times; folders open too.
class TimesHandle {
public:
    TimesHandle(const std::string& path, DWORD access)
        : m_handle(CreateFileW(FileSystemPath(path).c_str(), access, FILE_SHARE_READ | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                               FILE_FLAG_BACKUP_SEMANTICS, nullptr)) {}
    ~TimesHandle() {
        if (m_handle == INVALID_HANDLE_VALUE) return;
        const DWORD saved = GetLastError();
        CloseHandle(m_handle);
        SetLastError(saved);
    }
    TimesHandle(const TimesHandle&) = delete;
    TimesHandle& operator=(const TimesHandle&) = delete;

    bool IsOpen() const { return m_handle != INVALID_HANDLE_VALUE; }
    HANDLE Get() const { return m_handle; }

private:
    HANDLE m_handle;
};

uint64_t Ticks(const FILETIME& time) {
    return (static_cast<uint64_t>(time.dwHighDateTime) << 32) | time.dwLowDateTime;
}

FILETIME FileTime(uint64_t ticks) {
    FILETIME time;
    time.dwLowDateTime = static_cast<DWORD>(ticks & 0xFFFFFFFFu);
    time.dwHighDateTime = static_cast<DWORD>(ticks >> 32);
    return time;
}

bool SetTimes(const std::string& path, const FileTimes& times) {
    if (!times.valid) {
        detail::SetInvalidArgumentError();
        return false;
    }
    TimesHandle handle(path, GENERIC_READ | FILE_WRITE_ATTRIBUTES);
    if (!handle.IsOpen()) return false;
    const FILETIME creation = FileTime(times.creation);
    const FILETIME lastAccess = FileTime(times.lastAccess);
    const FILETIME lastWrite = FileTime(times.lastWrite);
    // A null pointer leaves that time alone.
    return SetFileTime(handle.Get(), times.creation != 0 ? &creation : nullptr,
                       times.lastAccess != 0 ? &lastAccess : nullptr,
                       times.lastWrite != 0 ? &lastWrite : nullptr) != 0;
}

bool ChangeAttributes(const std::string& path, DWORD (*change)(DWORD)) {
    if (detail::Refused(faults::Op::SetAttributes)) return false;
    const DWORD attributes = GetFileAttributesW(FileSystemPath(path).c_str());
    if (attributes == NO_ATTRIBUTES) return false;
    DWORD changed = change(attributes);
    if (changed == 0) changed = FILE_ATTRIBUTE_NORMAL;
    return SetFileAttributesW(FileSystemPath(path).c_str(), changed) != 0;
}

}  // namespace

// UTF-8 inside: no byte of a multi-byte character is ever '\\' or '/'.
size_t LastSeparator(const std::string& path) { return path.find_last_of("\\/"); }

bool EndsWithSeparator(const std::string& path) { return !path.empty() && LastSeparator(path) == path.size() - 1; }

bool FileExists(const std::string& path) { return GetFileAttributesW(FileSystemPath(path).c_str()) != NO_ATTRIBUTES; }

bool IsFolder(const std::string& path) {
    const DWORD attributes = GetFileAttributesW(FileSystemPath(path).c_str());
    return attributes != NO_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
}

int64_t FileLength(const std::string& path) {
    WIN32_FILE_ATTRIBUTE_DATA data;
    if (!GetFileAttributesExW(FileSystemPath(path).c_str(), GetFileExInfoStandard, &data)) return -1;
    if (data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) {
        SetLastError(ERROR_DIRECTORY);
        return -1;
    }
    return static_cast<int64_t>((static_cast<uint64_t>(data.nFileSizeHigh) << 32) | data.nFileSizeLow);
}

bool RemoveFile(const std::string& path) {
    if (detail::Refused(faults::Op::Remove)) return false;
    return DeleteFileW(FileSystemPath(path).c_str()) != 0;
}

bool RenameOver(const std::string& from, const std::string& to, Durability durability) {
    if (detail::Refused(faults::Op::Rename)) return false;
    const DWORD throughToDisk = durability == Durability::OnDisk ? MOVEFILE_WRITE_THROUGH : 0;
    return MoveFileExW(FileSystemPath(from).c_str(), FileSystemPath(to).c_str(), MOVEFILE_REPLACE_EXISTING | throughToDisk) != 0;
}

bool CopyFileOver(const std::string& from, const std::string& to) {
    if (detail::Refused(faults::Op::Copy)) return false;
    return CopyFileW(FileSystemPath(from).c_str(), FileSystemPath(to).c_str(), FALSE) != 0;
}

bool IsReadOnly(const std::string& path) {
    const DWORD attributes = GetFileAttributesW(FileSystemPath(path).c_str());
    return attributes != NO_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_READONLY) != 0;
}

bool ClearReadOnly(const std::string& path) {
    return ChangeAttributes(path, [](DWORD attributes) -> DWORD { return attributes & ~FILE_ATTRIBUTE_READONLY; });
}

bool SetReadOnly(const std::string& path) {
    return ChangeAttributes(path, [](DWORD attributes) -> DWORD { return attributes | FILE_ATTRIBUTE_READONLY; });
}

FileTimes ReadFileTimes(const std::string& path) {
    FileTimes times;
    TimesHandle handle(path, GENERIC_READ);
    if (!handle.IsOpen()) return times;
    FILETIME creation;
    FILETIME lastAccess;
    FILETIME lastWrite;
    if (!GetFileTime(handle.Get(), &creation, &lastAccess, &lastWrite)) return times;
    times.valid = true;
    times.creation = Ticks(creation);
    times.lastAccess = Ticks(lastAccess);
    times.lastWrite = Ticks(lastWrite);
    return times;
}

bool WriteFileTimes(const std::string& path, const FileTimes& times) {
    if (detail::Refused(faults::Op::SetTimes)) return false;
    return SetTimes(path, times);
}

// Tried, not assumed: Wine on a Linux file system reports a creation time but drops a new one.
bool KeepsCreationTime(const std::string& path) {
    const FileTimes original = ReadFileTimes(path);
    if (!original.valid || original.creation <= ONE_DAY) return false;
    FileTimes moved = original;
    moved.creation = original.creation - ONE_DAY;
    if (!SetTimes(path, moved)) return false;
    const FileTimes readBack = ReadFileTimes(path);
    SetTimes(path, original);
    return readBack.valid && readBack.creation == moved.creation;
}

}  // namespace platform
