/*
 * Makes folder links for tests and checks the result, with an empty string for success and an
 * error text otherwise. MakeFolderLink widens both paths and hands them to MakeLink, which either
 * writes a junction's reparse data itself or calls CreateSymbolicLinkW. It then reads the
 * attributes back, so a call that claims success without leaving a link still counts as an error.
 * WhyNoFolderLinks gives the reason when the tests run under Wine.
 */
#include "tests/support/folder_links.h"

#include <windows.h>
#include <winioctl.h>

#include <cstddef>
#include <vector>

#include "platform/wide_win.h"

namespace {

// Reads the thread's last error, so it has to run before another system call can overwrite it.
std::string LastErrorText(const char* what) { return std::string(what) + " failed, error " + std::to_string(GetLastError()); }

// The mount-point form of the reparse data (ntifs.h is not part of the SDK headers).
struct MountPointData {
    DWORD tag;
    WORD dataLength;
    WORD reserved;
    WORD substituteOffset;
    WORD substituteLength;
    WORD printOffset;
    WORD printLength;
    WCHAR names[1];
};

std::string MakeJunction(const std::wstring& target, const std::wstring& link) {
    if (!CreateDirectoryW(link.c_str(), nullptr)) return LastErrorText("CreateDirectoryW");
    // Backup semantics are what let CreateFileW open a folder at all; the reparse flag opens the
    // folder itself instead of following a link.
    const HANDLE handle = CreateFileW(link.c_str(), GENERIC_WRITE, 0, nullptr, OPEN_EXISTING,
                                      FILE_FLAG_OPEN_REPARSE_POINT | FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (handle == INVALID_HANDLE_VALUE) return LastErrorText("CreateFileW");
    // Substitute name "\??\C:\target", then the print name "C:\target", each ended by a zero.
    const std::wstring substitute = L"\\??\\" + target;
    const WORD substituteBytes = static_cast<WORD>(substitute.size() * sizeof(WCHAR));
    const WORD printBytes = static_cast<WORD>(target.size() * sizeof(WCHAR));
    // The vector starts zeroed, which supplies both terminators, the reserved field and a
    // substitute offset of 0. For "C:\t" the names take 16 and 8 bytes, so the buffer is 16 + 16 +
    // 8 + 4 = 44 bytes.
    std::vector<BYTE> buffer(offsetof(MountPointData, names) + substituteBytes + printBytes + 2 * sizeof(WCHAR));
    auto* data = reinterpret_cast<MountPointData*>(buffer.data());
    data->tag = IO_REPARSE_TAG_MOUNT_POINT;
    // Counts from substituteOffset on, leaving out the 8 bytes before it: 36 for the 44-byte
    // buffer above.
    data->dataLength = static_cast<WORD>(buffer.size() - offsetof(MountPointData, substituteOffset));
    data->substituteLength = substituteBytes;
    // Offsets and lengths are in bytes and the lengths leave out the zeros; the print name starts
    // at 16 + 2 = 18.
    data->printOffset = static_cast<WORD>(substituteBytes + sizeof(WCHAR));
    data->printLength = printBytes;
    auto* names = reinterpret_cast<WCHAR*>(buffer.data() + offsetof(MountPointData, names));
    substitute.copy(names, substitute.size());
    target.copy(names + substitute.size() + 1, target.size());
    DWORD returned = 0;
    const BOOL set = DeviceIoControl(handle, FSCTL_SET_REPARSE_POINT, buffer.data(), static_cast<DWORD>(buffer.size()),
                                     nullptr, 0, &returned, nullptr);
    // The text is made before CloseHandle, which could change the last error.
    const std::string error = set ? std::string() : LastErrorText("FSCTL_SET_REPARSE_POINT");
    CloseHandle(handle);
    return error;
}

}  // namespace

std::vector<FolderLink> FolderLinkKinds() { return {FolderLink::Symbolic, FolderLink::Junction}; }

const char* FolderLinkName(FolderLink kind) { return kind == FolderLink::Junction ? "junction" : "symbolic link"; }

static std::string MakeLink(FolderLink kind, const std::wstring& wideTarget, const std::wstring& wideLink) {
    if (kind == FolderLink::Junction) return MakeJunction(wideTarget, wideLink);
    // The program targets systems older than symbolic links: the call is looked up.
    using CreateLink = BOOLEAN(WINAPI*)(LPCWSTR, LPCWSTR, DWORD);
    const auto create = reinterpret_cast<CreateLink>(
        reinterpret_cast<void*>(GetProcAddress(GetModuleHandleW(L"kernel32.dll"), "CreateSymbolicLinkW")));
    if (create == nullptr) return "this system has no CreateSymbolicLinkW";
    // A folder link; without developer mode only an elevated process may make one, the second flag asks for the mode.
    const DWORD flags = 0x1 | 0x2;
    // The link comes first here and the target second, the reverse of MakeJunction.
    if (!create(wideLink.c_str(), wideTarget.c_str(), flags)) return LastErrorText("CreateSymbolicLinkW");
    return std::string();
}

std::string MakeFolderLink(FolderLink kind, const std::string& target, const std::string& link) {
    const std::wstring wideLink = platform::ToWide(link);
    const std::string error = MakeLink(kind, platform::ToWide(target), wideLink);
    if (!error.empty()) return error;
    // GetFileAttributesW describes the link, not its target, so the reparse bit shows. Both bits
    // are required: a plain folder or a file link fails the check.
    const DWORD attributes = GetFileAttributesW(wideLink.c_str());
    const DWORD wanted = FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT;
    if (attributes == INVALID_FILE_ATTRIBUTES || (attributes & wanted) != wanted)
        return "made, but no folder link is there";
    return std::string();
}

std::string WhyNoFolderLinks() {
    const HMODULE ntdll = GetModuleHandleW(L"ntdll.dll");
    // Only Wine's ntdll exports wine_get_version; an empty answer means links can be tried.
    if (ntdll == nullptr || GetProcAddress(ntdll, "wine_get_version") == nullptr) return std::string();
    return "Wine makes no folder links or junctions";
}
