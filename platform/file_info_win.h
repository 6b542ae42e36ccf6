#pragma once
// Windows only: what the system's file information structures say, in the layer's own terms.
#include <windows.h>

#include <cstdint>
#include <string>

#include "platform/fs.h"

namespace platform {

inline uint64_t Ticks(const FILETIME& time) {
    return (static_cast<uint64_t>(time.dwHighDateTime) << 32) | time.dwLowDateTime;
}

inline FileIdentity IdentityFrom(const BY_HANDLE_FILE_INFORMATION& info) {
    FileIdentity identity;
    identity.valid = true;
    identity.volume = info.dwVolumeSerialNumber;
    identity.fileId = (static_cast<uint64_t>(info.nFileIndexHigh) << 32) | info.nFileIndexLow;
    identity.length = static_cast<int64_t>((static_cast<uint64_t>(info.nFileSizeHigh) << 32) | info.nFileSizeLow);
    identity.lastWrite = Ticks(info.ftLastWriteTime);
    identity.links = info.nNumberOfLinks;
    return identity;
}

// Which file an open handle names and what it holds. The volume's serial number is the one
// GetFileInformationByHandle gives, asked once per folder of a batch (ForgetVolumes); the rest
// comes from the file's own records, which cost no round trip to another process. `name`,
// when given, gets the handle's ObjectName, which the volume is found by.
FileIdentity HandleIdentity(HANDLE handle, std::wstring* name = nullptr);
// The system's name of an open handle, its volume's device first, links followed (under Wine
// the target of a Unix link); empty when it cannot say.
std::wstring ObjectName(HANDLE handle);
// What the file holds now: its length, last write and names; the rest of identity stays.
bool ReadHolding(HANDLE handle, FileIdentity& identity);

// Records of NtQueryInformationFile, which every version has; the change time is only here
// before Vista.
struct BasicInformation {
    LARGE_INTEGER creation;
    LARGE_INTEGER lastAccess;
    LARGE_INTEGER lastWrite;
    LARGE_INTEGER change;
    ULONG attributes;
};
struct StandardInformation {
    LARGE_INTEGER allocationSize;
    LARGE_INTEGER endOfFile;
    ULONG numberOfLinks;
    BOOLEAN deletePending;
    BOOLEAN directory;
};
enum InformationClass { BASIC_INFORMATION = 4, STANDARD_INFORMATION = 5, INTERNAL_INFORMATION = 6 };
// One record of an open file; false where the call fails.
bool QueryInformation(HANDLE handle, InformationClass infoClass, void* record, ULONG size);

// Records of GetFileInformationByHandleEx, which came with Vista; the headers of this XP
// build leave them out.
struct BasicHandleInfo {
    LARGE_INTEGER creation;
    LARGE_INTEGER lastAccess;
    LARGE_INTEGER lastWrite;
    LARGE_INTEGER change;
    DWORD attributes;
};
struct StandardHandleInfo {
    LARGE_INTEGER allocationSize;
    LARGE_INTEGER endOfFile;
    DWORD numberOfLinks;
    BOOLEAN deletePending;
    BOOLEAN directory;
};
enum HandleInfoClass { BASIC_HANDLE_INFO = 0, STANDARD_HANDLE_INFO = 1 };

// One record of an open file without its volume, which GetFileInformationByHandle also
// asks for (under Wine a round trip to its mount manager, a millisecond). False where the
// call is missing (XP) or fails; the caller then asks the old way.
inline bool HandleInfo(HANDLE handle, HandleInfoClass infoClass, void* record, DWORD size) {
    using Call = BOOL(WINAPI*)(HANDLE, int, void*, DWORD);
    static const Call call = reinterpret_cast<Call>(reinterpret_cast<void*>(
        GetProcAddress(GetModuleHandleW(L"kernel32.dll"), "GetFileInformationByHandleEx")));
    return call != nullptr && call(handle, infoClass, record, size) != 0;
}

// The names (hard links) of an open file.
inline bool LinksOf(HANDLE handle, DWORD& links) {
    StandardHandleInfo standard;
    BY_HANDLE_FILE_INFORMATION info;
    if (HandleInfo(handle, STANDARD_HANDLE_INFO, &standard, sizeof standard))
        links = standard.numberOfLinks;
    else if (GetFileInformationByHandle(handle, &info))
        links = info.nNumberOfLinks;
    else
        return false;
    return true;
}

// The attributes of an open file.
inline bool AttributesOf(HANDLE handle, DWORD& attributes) {
    BasicHandleInfo basic;
    BY_HANDLE_FILE_INFORMATION info;
    if (HandleInfo(handle, BASIC_HANDLE_INFO, &basic, sizeof basic))
        attributes = basic.attributes;
    else if (GetFileInformationByHandle(handle, &info))
        attributes = info.dwFileAttributes;
    else
        return false;
    return true;
}

}  // namespace platform
