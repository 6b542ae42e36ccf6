#include "tests/support/folder_links.h"

#include <windows.h>
#include <winioctl.h>

#include <cstddef>
#include <vector>

#include "platform/wide_win.h"

namespace {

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
    const HANDLE handle = CreateFileW(link.c_str(), GENERIC_WRITE, 0, nullptr, OPEN_EXISTING,
                                      FILE_FLAG_OPEN_REPARSE_POINT | FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (handle == INVALID_HANDLE_VALUE) return LastErrorText("CreateFileW");
    // Substitute name "\??\C:\target", then the print name "C:\target", each ended by a zero.
    const std::wstring substitute = L"\\??\\" + target;
    const WORD substituteBytes = static_cast<WORD>(substitute.size() * sizeof(WCHAR));
    const WORD printBytes = static_cast<WORD>(target.size() * sizeof(WCHAR));
    std::vector<BYTE> buffer(offsetof(MountPointData, names) + substituteBytes + printBytes + 2 * sizeof(WCHAR));
    auto* data = reinterpret_cast<MountPointData*>(buffer.data());
    data->tag = IO_REPARSE_TAG_MOUNT_POINT;
    data->dataLength = static_cast<WORD>(buffer.size() - offsetof(MountPointData, substituteOffset));
    data->substituteLength = substituteBytes;
    data->printOffset = static_cast<WORD>(substituteBytes + sizeof(WCHAR));
    data->printLength = printBytes;
    auto* names = reinterpret_cast<WCHAR*>(buffer.data() + offsetof(MountPointData, names));
    substitute.copy(names, substitute.size());
    target.copy(names + substitute.size() + 1, target.size());
    DWORD returned = 0;
    const BOOL set = DeviceIoControl(handle, FSCTL_SET_REPARSE_POINT, buffer.data(), static_cast<DWORD>(buffer.size()),
                                     nullptr, 0, &returned, nullptr);
    const std::string error = set ? std::string() : LastErrorText("FSCTL_SET_REPARSE_POINT");
    CloseHandle(handle);
    return error;
}

}  // namespace

std::vector<FolderLink> FolderLinkKinds() { return {FolderLink::Symbolic, FolderLink::Junction}; }

const char* FolderLinkName(FolderLink kind) { return kind == FolderLink::Junction ? "junction" : "symbolic link"; }

std::string MakeFolderLink(FolderLink kind, const std::string& target, const std::string& link) {
    const std::wstring wideTarget = platform::ToWide(target), wideLink = platform::ToWide(link);
    if (kind == FolderLink::Junction) return MakeJunction(wideTarget, wideLink);
    // Without developer mode only an elevated process may make one; the flag asks for the mode.
    const DWORD flags = SYMBOLIC_LINK_FLAG_DIRECTORY | 0x2 /* SYMBOLIC_LINK_FLAG_ALLOW_UNPRIVILEGED_CREATE */;
    if (!CreateSymbolicLinkW(wideLink.c_str(), wideTarget.c_str(), flags)) return LastErrorText("CreateSymbolicLinkW");
    return std::string();
}
