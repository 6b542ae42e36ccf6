#include "platform/held_folder.h"

#include <windows.h>

#include <cstdint>
#include <vector>

#include "platform/faults.h"
#include "platform/file.h"
#include "platform/file_info_win.h"
#include "platform/wide_win.h"

namespace platform {

namespace {

// An open handle of a folder or a file, for what the system says of it.
class Handle {
public:
    Handle() = default;
    Handle(const std::string& path, DWORD access, DWORD share, DWORD flags)
        : m_handle(CreateFileW(FileSystemPath(path).c_str(), access, share, nullptr, OPEN_EXISTING,
                               FILE_FLAG_BACKUP_SEMANTICS | flags, nullptr)) {}
    ~Handle() { Close(); }
    Handle(const Handle&) = delete;
    Handle& operator=(const Handle&) = delete;
    Handle& operator=(Handle&& other) noexcept {
        if (this != &other) {
            Close();
            m_handle = other.m_handle;
            other.m_handle = INVALID_HANDLE_VALUE;
        }
        return *this;
    }

    bool IsOpen() const { return m_handle != INVALID_HANDLE_VALUE; }
    HANDLE Get() const { return m_handle; }
    void Close() {
        if (IsOpen()) CloseHandle(m_handle);
        m_handle = INVALID_HANDLE_VALUE;
    }

private:
    HANDLE m_handle = INVALID_HANDLE_VALUE;
};

// Where an open handle is, links followed, as the system names it ("\\?\" form); empty where
// the call is missing (XP) or fails.
std::wstring FinalPathOf(HANDLE handle) {
    using FinalPathCall = DWORD(WINAPI*)(HANDLE, LPWSTR, DWORD, DWORD);
    static const auto call = reinterpret_cast<FinalPathCall>(
        reinterpret_cast<void*>(GetProcAddress(GetModuleHandleW(L"kernel32.dll"), "GetFinalPathNameByHandleW")));
    if (call == nullptr) return std::wstring();
    std::vector<wchar_t> final(MAX_PATH);
    DWORD length = call(handle, final.data(), static_cast<DWORD>(final.size()), 0);
    if (length >= final.size()) {
        final.resize(length + 1);
        length = call(handle, final.data(), static_cast<DWORD>(final.size()), 0);
    }
    if (length == 0 || length >= final.size()) return std::wstring();
    return std::wstring(final.data(), length);
}

struct StatusBlock {
    union {
        LONG status;
        void* pointer;
    };
    ULONG_PTR information;
};
const int FILE_INTERNAL_INFORMATION_CLASS = 6;
const int FILE_NAME_INFORMATION_CLASS = 9;
const LONG STATUS_BUFFER_OVERFLOW_CODE = static_cast<LONG>(0x80000005);
using QueryInformationFile = LONG(WINAPI*)(HANDLE, StatusBlock*, void*, ULONG, int);

QueryInformationFile QueryCall() {
    static const auto call = reinterpret_cast<QueryInformationFile>(
        reinterpret_cast<void*>(GetProcAddress(GetModuleHandleW(L"ntdll.dll"), "NtQueryInformationFile")));
    return call;
}

// The file's number on its volume, without the volume, which costs Wine a round trip to its
// mount manager (a millisecond) each time it is asked.
bool FileNumberOf(HANDLE handle, uint64_t& number) {
    const QueryInformationFile call = QueryCall();
    LARGE_INTEGER index;
    StatusBlock status{};
    if (call == nullptr || call(handle, &status, &index, sizeof index, FILE_INTERNAL_INFORMATION_CLASS) < 0)
        return false;
    number = static_cast<uint64_t>(index.QuadPart);
    return true;
}

// The path of an open handle on its volume ("\\folder\\name"), links followed: Wine names a
// Unix link's target here. Unlike the final path it has no length limit under Wine, and XP
// has it. Empty when the system cannot say.
std::wstring VolumePathOf(HANDLE handle) {
    const QueryInformationFile call = QueryCall();
    if (call == nullptr) return std::wstring();
    // The record: the name's length in bytes, then the name. Too short a record gets the length.
    std::vector<ULONG> record(1 + MAX_PATH);
    StatusBlock status{};
    LONG result = call(handle, &status, record.data(), static_cast<ULONG>(record.size() * sizeof(ULONG)),
                       FILE_NAME_INFORMATION_CLASS);
    if (result == STATUS_BUFFER_OVERFLOW_CODE) {
        record.resize(2 + record[0] / sizeof(ULONG));
        result = call(handle, &status, record.data(), static_cast<ULONG>(record.size() * sizeof(ULONG)),
                      FILE_NAME_INFORMATION_CLASS);
    }
    if (result < 0) return std::wstring();
    const ULONG bytes = record[0];
    if (bytes > (record.size() - 1) * sizeof(ULONG)) return std::wstring();
    return std::wstring(reinterpret_cast<const wchar_t*>(record.data() + 1), bytes / sizeof(wchar_t));
}

std::wstring JoinVolumePath(const std::wstring& folder, const std::string& name) {
    const bool separated = !folder.empty() && folder.back() == L'\\';
    return folder + (separated ? L"" : L"\\") + ToWide(name);
}

// Whether an entry's handle is where its folder's handle says it should be, letter case aside
// (the folder may have been named in another case than the system keeps). True when either
// cannot say: XP has no links to files.
bool InItsFolder(const std::wstring& folder, const std::string& name, const std::wstring& entry) {
    if (folder.empty() || entry.empty()) return true;
    return lstrcmpiW(JoinVolumePath(folder, name).c_str(), entry.c_str()) == 0;
}

// What attributes say an entry is; a regular file may yet be a Unix link under Wine.
EntryKind KindOf(DWORD attributes) {
    if (attributes == INVALID_FILE_ATTRIBUTES) return EntryKind::Missing;
    if (attributes & FILE_ATTRIBUTE_REPARSE_POINT) return EntryKind::Link;
    if (attributes & FILE_ATTRIBUTE_DIRECTORY) return EntryKind::Folder;
    return (attributes & FILE_ATTRIBUTE_DEVICE) != 0 ? EntryKind::Other : EntryKind::Regular;
}

std::string WithoutLongPrefix(const std::wstring& path) {
    const std::string text = FromWide(path);
    if (text.compare(0, 8, "\\\\?\\UNC\\") == 0) return "\\\\" + text.substr(8);
    if (text.compare(0, 4, "\\\\?\\") == 0) return text.substr(4);
    return text;
}

}  // namespace

struct HeldFolder::Impl {
    // Nobody may rename or remove the folder while it is held: its path stays the way to it.
    FolderOpen Hold(const std::string& folderPath, DWORD flags) {
        handle = Handle(folderPath, FILE_LIST_DIRECTORY | FILE_READ_ATTRIBUTES, FILE_SHARE_READ | FILE_SHARE_WRITE,
                        flags);
        if (!handle.IsOpen()) return FolderOpen::Failed;
        path = folderPath;
        place = VolumePathOf(handle.Get());
        name = ObjectName(handle.Get());
        BY_HANDLE_FILE_INFORMATION info;
        volumeKnown = GetFileInformationByHandle(handle.Get(), &info) != 0;
        volume = volumeKnown ? info.dwVolumeSerialNumber : 0;
        identity.valid = volumeKnown;
        identity.volume = volume;
        identity.fileId = volumeKnown ? (static_cast<uint64_t>(info.nFileIndexHigh) << 32) | info.nFileIndexLow : 0;
        return FolderOpen::Opened;
    }

    Handle handle;
    std::string path;
    std::wstring place;  // VolumePathOf the handle
    std::wstring name;   // ObjectName of the handle, in the form File keeps of its own
    // Its entries' volume: an entry on another one (a Unix link under Wine) is not in it.
    bool volumeKnown = false;
    uint64_t volume = 0;
    FileIdentity identity;
};

HeldFolder::HeldFolder() : m_impl(std::make_unique<Impl>()) {}
HeldFolder::~HeldFolder() = default;

FolderOpen HeldFolder::Open(const std::string& path) {
    const FolderOpen opened = m_impl->Hold(path, 0);
    if (opened != FolderOpen::Opened) return opened;
    // Reached from now on where it is, not through a link or junction that led to it.
    const std::wstring final = FinalPathOf(m_impl->handle.Get());
    if (!final.empty()) m_impl->path = WithoutLongPrefix(final);
    return opened;
}

FolderOpen HeldFolder::OpenIn(const HeldFolder& parent, const std::string& name) {
    const FolderOpen opened = m_impl->Hold(JoinPath(parent.m_impl->path, name), FILE_FLAG_OPEN_REPARSE_POINT);
    if (opened != FolderOpen::Opened) return opened;
    DWORD attributes = 0;
    if (!AttributesOf(m_impl->handle.Get(), attributes) || (attributes & FILE_ATTRIBUTE_DIRECTORY) == 0) {
        m_impl->handle.Close();
        SetLastError(ERROR_DIRECTORY);
        return FolderOpen::Failed;
    }
    // Wine opens the folder a Unix link leads to, whatever the flag says; only the handle's
    // own path tells it.
    if ((attributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0 || !InItsFolder(parent.m_impl->place, name, m_impl->place)) {
        m_impl->handle.Close();
        return FolderOpen::Link;
    }
    return FolderOpen::Opened;
}

bool HeldFolder::List(std::vector<std::string>& names) const {
    names.clear();
    if (!m_impl->handle.IsOpen() || faults::Check(faults::Op::List) != faults::Kind::None) return false;
    WIN32_FIND_DATAW data;
    const HANDLE search = FindFirstFileW(FileSystemPath(JoinPath(m_impl->path, "*.*")).c_str(), &data);
    // A folder always lists "." and ".."; finding nothing means it could not be listed.
    if (search == INVALID_HANDLE_VALUE) return GetLastError() == ERROR_FILE_NOT_FOUND;
    do {
        const std::string name = FromWide(data.cFileName);
        if (name != "." && name != "..") names.push_back(name);
    } while (FindNextFileW(search, &data));
    const bool whole = GetLastError() == ERROR_NO_MORE_FILES;
    FindClose(search);
    return whole;
}

EntryInfo HeldFolder::Inspect(const std::string& name) const {
    EntryInfo entry;
    const std::string path = EntryPath(name);
    entry.kind = KindOf(GetFileAttributesW(FileSystemPath(path).c_str()));
    // A folder is checked as it is opened.
    if (entry.kind != EntryKind::Regular && entry.kind != EntryKind::Other) return entry;
    const Handle file(path, 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, FILE_FLAG_OPEN_REPARSE_POINT);
    DWORD links = 1;
    entry.links = file.IsOpen() && LinksOf(file.Get(), links) ? links : 1;
    // Which file it is, as File::Identity names it: the folder's volume and its number there.
    uint64_t number = 0;
    if (m_impl->volumeKnown && file.IsOpen() && FileNumberOf(file.Get(), number)) {
        entry.identity.valid = true;
        entry.identity.volume = m_impl->volume;
        entry.identity.fileId = number;
        entry.identity.links = entry.links;
    }
    // Under Wine a Unix link to a file shows as the file it leads to, but for its path.
    if (!InItsFolder(m_impl->place, name, VolumePathOf(file.Get()))) entry.kind = EntryKind::Link;
    return entry;
}

EntryInfo HeldFolder::Glance(const std::string& name) const {
    EntryInfo entry;
    entry.kind = KindOf(GetFileAttributesW(FileSystemPath(EntryPath(name)).c_str()));
    return entry;
}

EntryInfo HeldFolder::Recheck(const std::string& name, const EntryInfo& seen) const {
    if (seen.kind != EntryKind::Regular) return Inspect(name);
    // A look by handle would cost as much as the job's own open, which HoldsOpen checks.
    EntryInfo entry = Glance(name);
    if (entry.kind != EntryKind::Regular) return entry;
    entry.links = seen.links;
    entry.identity = seen.identity;
    return entry;
}

bool HeldFolder::HoldsOpen(const std::string& name, File& file) const {
    if (!file.IsOpen() || !file.Identity().valid) return false;
    // Named as the system names the folder's handle, when both names are known (the file's
    // comes with its identity).
    if (!m_impl->name.empty() && !file.m_systemName.empty())
        return lstrcmpiW(JoinVolumePath(m_impl->name, name).c_str(), file.m_systemName.c_str()) == 0;
    return InItsFolder(m_impl->place, name, VolumePathOf(static_cast<HANDLE>(file.m_handle)));
}

std::string HeldFolder::EntryPath(const std::string& name) const { return JoinPath(m_impl->path, name); }

FileIdentity HeldFolder::Identity() const { return m_impl->handle.IsOpen() ? m_impl->identity : FileIdentity(); }

void HeldFolder::Flush() const { FlushFolder(m_impl->path); }

std::string LastingPath(const std::string& path) { return path; }

}  // namespace platform
