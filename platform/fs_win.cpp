/*
 * Carries out the file and folder calls of platform/fs.h with Win32. Each path goes through
 * FileSystemPath on its way to a system call, and a system failure comes back as false, -1, an
 * empty string or an object left at its defaults. RemoveFile, RenameOver, CopyFileOver, the
 * attribute setters and WriteFileTimes first ask detail::Refused with their own faults::Op and
 * stop there if it says so. Times and identities are read through short-lived handles whose
 * classes close them on scope exit.
 */
#include "platform/fs.h"

#include <windows.h>
#include <shlobj.h>

#include <vector>

#include "platform/faults.h"
#include "platform/file_info_win.h"
#include "platform/os_error.h"
#include "platform/wide_win.h"

namespace platform {

const char PATH_SEPARATOR = '\\';

namespace {

// GetFileAttributesW answers this on failure. It has every bit set, so it must be ruled out before
// a flag is tested, or a missing path would look like a read-only folder.
constexpr DWORD NO_ATTRIBUTES = INVALID_FILE_ATTRIBUTES;
// One day in FILETIME ticks: how far KeepsCreationTime moves the creation time.
constexpr uint64_t ONE_DAY = 864000000000ull;

// A handle for reading or writing a path's times; folders open too.
class TimesHandle {
public:
    // Without FILE_FLAG_BACKUP_SEMANTICS a folder would not open. FILE_SHARE_WRITE is not granted,
    // so the open fails while another handle can write the file, and no writer gets in while this
    // one is held.
    TimesHandle(const std::string& path, DWORD access)
        : m_handle(CreateFileW(FileSystemPath(path).c_str(), access, FILE_SHARE_READ | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                               FILE_FLAG_BACKUP_SEMANTICS, nullptr)) {}
    ~TimesHandle() {
        if (m_handle == INVALID_HANDLE_VALUE) return;
        // CloseHandle may overwrite the last error, and this runs after a failed GetFileTime or
        // SetFileTime but before the caller can ask why.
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

// Splits a 64-bit tick count into the two halves Win32 wants: 864000000000 becomes high 201 and
// low 711573504.
FILETIME FileTime(uint64_t ticks) {
    FILETIME time;
    time.dwLowDateTime = static_cast<DWORD>(ticks & 0xFFFFFFFFu);
    time.dwHighDateTime = static_cast<DWORD>(ticks >> 32);
    return time;
}

// Does not ask detail::Refused: WriteFileTimes does that before calling, while KeepsCreationTime
// comes here directly for its trial. A time of 0 in the record means "leave as it is".
bool SetTimes(const std::string& path, const FileTimes& times) {
    // A record that ReadFileTimes could not fill is turned away here, before the path is opened.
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
    const FILETIME* given[3] = {times.creation != 0 ? &creation : nullptr, times.lastAccess != 0 ? &lastAccess : nullptr,
                                times.lastWrite != 0 ? &lastWrite : nullptr};
    // Notes what the call below is about to be given, with 0 for a time left alone, whether or not
    // that call then succeeds.
    faults::RecordTimesGiven({given[0] ? times.creation : 0, given[1] ? times.lastAccess : 0,
                              given[2] ? times.lastWrite : 0});
    return SetFileTime(handle.Get(), given[0], given[1], given[2]) != 0;
}

// Reads the attributes, lets `change` work out the new set and writes it back, so bits that
// `change` does not touch survive. A plain function pointer is taken, so the lambdas passed in
// cannot capture anything.
bool ChangeAttributes(const std::string& path, DWORD (*change)(DWORD)) {
    if (detail::Refused(faults::Op::SetAttributes)) return false;
    const DWORD attributes = GetFileAttributesW(FileSystemPath(path).c_str());
    if (attributes == NO_ATTRIBUTES) return false;
    DWORD changed = change(attributes);
    // Windows writes "no attributes" as FILE_ATTRIBUTE_NORMAL. A file whose only attribute is
    // read-only gets here with 0 once that bit is cleared.
    if (changed == 0) changed = FILE_ATTRIBUTE_NORMAL;
    return SetFileAttributesW(FileSystemPath(path).c_str(), changed) != 0;
}

}  // namespace

// UTF-8 inside: no byte of a multi-byte character is ever '\\' or '/'.
size_t LastSeparator(const std::string& path) { return path.find_last_of("\\/"); }

// The empty check matters: for an empty path LastSeparator gives npos, and size() - 1 wraps round
// to the same value, so the comparison alone would say true.
bool EndsWithSeparator(const std::string& path) { return !path.empty() && LastSeparator(path) == path.size() - 1; }

// True for folders too. False also covers a path whose attributes cannot be read, not just one
// that is missing.
bool FileExists(const std::string& path) { return GetFileAttributesW(FileSystemPath(path).c_str()) != NO_ATTRIBUTES; }

bool IsFolder(const std::string& path) {
    const DWORD attributes = GetFileAttributesW(FileSystemPath(path).c_str());
    return attributes != NO_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
}

int64_t FileLength(const std::string& path) {
    WIN32_FILE_ATTRIBUTE_DATA data;
    if (!GetFileAttributesExW(FileSystemPath(path).c_str(), GetFileExInfoStandard, &data)) return -1;
    if (data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) {
        // The attribute call succeeded and left no error to explain the -1, so one is set.
        SetLastError(ERROR_DIRECTORY);
        return -1;
    }
    // The high half is widened before the shift, since shifting a 32-bit value by 32 is undefined.
    // High 1 and low 5 give 4294967301.
    return static_cast<int64_t>((static_cast<uint64_t>(data.nFileSizeHigh) << 32) | data.nFileSizeLow);
}

bool RemoveFile(const std::string& path) {
    if (detail::Refused(faults::Op::Remove)) return false;
    return DeleteFileW(FileSystemPath(path).c_str()) != 0;
}

bool RenameOver(const std::string& from, const std::string& to, Durability durability) {
    if (detail::Refused(faults::Op::Rename)) return false;
    const DWORD throughToDisk = durability != Durability::Cached ? MOVEFILE_WRITE_THROUGH : 0;
    // MOVEFILE_COPY_ALLOWED is not passed, so a target on another volume fails instead of turning
    // into a copy that could be seen half done.
    return MoveFileExW(FileSystemPath(from).c_str(), FileSystemPath(to).c_str(), MOVEFILE_REPLACE_EXISTING | throughToDisk) != 0;
}

// False because RenameOver itself waits for the disk unless asked for Durability::Cached, and
// FlushFolder below flushes nothing.
const bool RENAMES_WAIT_FOR_FOLDER_FLUSH = false;

// Every rename that must last was written through as it was made.
void FlushFolder(const std::string&) { faults::Check(faults::Op::FolderFlush); }

// The separator is dropped: "data/b.txt" gives "data". A bare "b.txt" lies in the current folder
// and gives ".".
std::string FolderOfEntry(const std::string& path) {
    const size_t separator = LastSeparator(path);
    return separator == std::string::npos ? std::string(".") : path.substr(0, separator);
}

bool CopyFileOver(const std::string& from, const std::string& to) {
    if (detail::Refused(faults::Op::Copy)) return false;
    // FALSE lets the copy replace an existing target. CopyFileW carries the attributes over, so
    // the copy of a read-only file is read-only as well.
    return CopyFileW(FileSystemPath(from).c_str(), FileSystemPath(to).c_str(), FALSE) != 0;
}

// A path whose attributes cannot be read counts as not read-only, so false does not prove that the
// file is there.
bool IsReadOnly(const std::string& path) {
    const DWORD attributes = GetFileAttributesW(FileSystemPath(path).c_str());
    return attributes != NO_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_READONLY) != 0;
}

bool ClearReadOnly(const std::string& path) {
    // Only the one bit goes: 0x21 (read-only and archive) becomes 0x20.
    return ChangeAttributes(path, [](DWORD attributes) -> DWORD { return attributes & ~FILE_ATTRIBUTE_READONLY; });
}

bool SetReadOnly(const std::string& path) {
    return ChangeAttributes(path, [](DWORD attributes) -> DWORD { return attributes | FILE_ATTRIBUTE_READONLY; });
}

// The caller must look at `valid` before using a time: the three are filled together after
// GetFileTime succeeds, or not at all.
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
    // A creation time of a day or less would wrap below zero or become exactly 0 when moved, and
    // SetTimes takes 0 as "leave alone", so the trial would prove nothing.
    if (!original.valid || original.creation <= ONE_DAY) return false;
    FileTimes moved = original;
    // A day is a whole number of seconds, so a file system that rounds times to seconds or
    // milliseconds can still give the moved value back exactly.
    moved.creation = original.creation - ONE_DAY;
    if (!SetTimes(path, moved)) return false;
    const FileTimes readBack = ReadFileTimes(path);
    // The original times are written back before the answer is worked out, so both outcomes pass
    // through here.
    SetTimes(path, original);
    return readBack.valid && readBack.creation == moved.creation;
}

namespace {

// A handle that reads only what a file is, not its data; folders and links open too.
class InfoHandle {
public:
    // Access 0 is enough to ask about a file and needs no right to read its data. With `flags` 0 a
    // link is followed; FILE_FLAG_OPEN_REPARSE_POINT opens the link itself.
    InfoHandle(const std::string& path, DWORD flags)
        : m_handle(CreateFileW(FileSystemPath(path).c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                               nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS | flags, nullptr)) {}
    ~InfoHandle() {
        if (m_handle != INVALID_HANDLE_VALUE) CloseHandle(m_handle);
    }
    InfoHandle(const InfoHandle&) = delete;
    InfoHandle& operator=(const InfoHandle&) = delete;

    FileIdentity Identity() const { return HandleIdentity(m_handle); }
    bool Links(DWORD& links) const { return m_handle != INVALID_HANDLE_VALUE && LinksOf(m_handle, links); }

private:
    HANDLE m_handle;
};

}  // namespace

EntryInfo InspectEntry(const std::string& path) {
    EntryInfo entry;
    const DWORD attributes = GetFileAttributesW(FileSystemPath(path).c_str());
    if (attributes == NO_ATTRIBUTES) return entry;
    // Junctions and links to folders carry the directory bit too, so this test must come first or
    // they would be reported as folders.
    if (attributes & FILE_ATTRIBUTE_REPARSE_POINT)
        entry.kind = EntryKind::Link;
    else if (attributes & FILE_ATTRIBUTE_DIRECTORY)
        entry.kind = EntryKind::Folder;
    else if (attributes & FILE_ATTRIBUTE_DEVICE)
        entry.kind = EntryKind::Other;
    else
        entry.kind = EntryKind::Regular;
    DWORD links = 1;
    // The link itself is opened, so the count is not its target's. If the open or the query fails,
    // the count falls back to 1.
    entry.links = InfoHandle(path, FILE_FLAG_OPEN_REPARSE_POINT).Links(links) ? links : 1;
    return entry;
}

namespace {

// The long-path prefix is the file calls' business, not the path's.
std::string WithoutLongPrefix(std::string path) {
    // The longer prefix must be tried first, as the shorter one matches it too.
    // "\\?\UNC\server\share\a" becomes "\\server\share\a", and "\\?\C:\a" becomes "C:\a".
    if (path.compare(0, 8, "\\\\?\\UNC\\") == 0) return "\\\\" + path.substr(8);
    if (path.compare(0, 4, "\\\\?\\") == 0) return path.substr(4);
    return path;
}

// The path of what an open handle names, links followed; the call came with Vista.
std::string FinalPath(const std::string& path) {
    using FinalPathCall = DWORD(WINAPI*)(HANDLE, LPWSTR, DWORD, DWORD);
    // Looked up at run time, because a direct import would stop the program from loading where
    // kernel32.dll lacks the call.
    const auto call = reinterpret_cast<FinalPathCall>(
        reinterpret_cast<void*>(GetProcAddress(GetModuleHandleW(L"kernel32.dll"), "GetFinalPathNameByHandleW")));
    if (call == nullptr) return std::string();
    const HANDLE handle = CreateFileW(FileSystemPath(path).c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                      nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (handle == INVALID_HANDLE_VALUE) return std::string();
    std::vector<wchar_t> final(MAX_PATH);
    DWORD length = call(handle, final.data(), static_cast<DWORD>(final.size()), 0);
    // On success the length leaves out the closing null; when the buffer is too small it is the
    // size needed with the null. A path of 300 characters first gives 301, the buffer grows to
    // 302, and the second call gives 300.
    if (length >= final.size()) {
        final.resize(length + 1);
        length = call(handle, final.data(), static_cast<DWORD>(final.size()), 0);
    }
    CloseHandle(handle);
    // The size is tested again because the file can be moved to a longer path between the two
    // calls.
    if (length == 0 || length >= final.size()) return std::string();
    return WithoutLongPrefix(FromWide(std::wstring(final.data(), length)));
}

}  // namespace

std::string ResolvedPath(const std::string& path) {
    const std::string final = FinalPath(path);
    if (!final.empty()) return final;
    // The fallback works on the text of the path: it makes it absolute but neither follows links
    // nor checks that anything is there, which is why the attributes are asked for at the end.
    const std::wstring wide = FileSystemPath(path);
    const DWORD needed = GetFullPathNameW(wide.c_str(), 0, nullptr, nullptr);
    if (needed == 0) return std::string();
    std::vector<wchar_t> full(needed);
    const DWORD length = GetFullPathNameW(wide.c_str(), needed, full.data(), nullptr);
    // The first call counted the closing null and this one does not, so success is below `needed`.
    // A change of current folder in between can make the path longer than the buffer.
    if (length == 0 || length >= needed) return std::string();
    const std::string resolved = WithoutLongPrefix(FromWide(std::wstring(full.data(), length)));
    return GetFileAttributesW(FileSystemPath(resolved).c_str()) != NO_ATTRIBUTES ? resolved : std::string();
}

// Follows a link to what it leads to, while EntryIdentityOf below asks about the link itself, so
// the two can differ for a link.
FileIdentity IdentityOf(const std::string& path) { return InfoHandle(path, 0).Identity(); }

FileIdentity EntryIdentityOf(const std::string& path) { return InfoHandle(path, FILE_FLAG_OPEN_REPARSE_POINT).Identity(); }

std::string DefaultPrivateFolder() {
    wchar_t folder[MAX_PATH] = {};
    // Compared with S_OK rather than tested for success, since S_FALSE is a success code that
    // means the folder does not exist. The sub-folder is only named here; SecurePrivateFolder can
    // make it.
    if (SHGetFolderPathW(nullptr, CSIDL_LOCAL_APPDATA | CSIDL_FLAG_CREATE, nullptr, SHGFP_TYPE_CURRENT, folder) != S_OK)
        return std::string();
    return JoinPath(FromWide(folder), "Ostrilan");
}

// The local application data folder is the user's own; a folder made in it inherits that.
PrivateFolderCheck SecurePrivateFolder(const std::string& folder) {
    if (folder.empty()) return RefusedFolder(FolderRefusal::NotAbsolute, folder);
    const std::wstring wide = FileSystemPath(folder);
    // An existing entry is accepted for now and judged below. Only the last part of the path is
    // made, so its parent must exist.
    if (!CreateDirectoryW(wide.c_str(), nullptr) && GetLastError() != ERROR_ALREADY_EXISTS)
        return RefusedFolder(FolderRefusal::CannotMake, folder, GetLastError());
    const DWORD attributes = GetFileAttributesW(wide.c_str());
    if (attributes == NO_ATTRIBUTES) return RefusedFolder(FolderRefusal::Unreadable, folder, GetLastError());
    // ERROR_ALREADY_EXISTS is also the answer when a file or a link has the name. A junction
    // passes as a directory but would lead the private files elsewhere, so the reparse bit refuses
    // it.
    if ((attributes & FILE_ATTRIBUTE_DIRECTORY) == 0 || (attributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0) {
        SetLastError(ERROR_ACCESS_DENIED);
        return RefusedFolder(FolderRefusal::NotAFolder, folder);
    }
    return PrivateFolderCheck();
}

}  // namespace platform
