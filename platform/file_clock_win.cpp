#include <windows.h>

#include "platform/file.h"
#include "platform/file_info_win.h"
#include "platform/fs.h"

namespace platform {

namespace {

// The system's own record of a file's times; the change time is kept by NTFS (and by Wine,
// from the Unix change time), and no documented call before Vista gives it.
struct BasicInformation {
    LARGE_INTEGER creation;
    LARGE_INTEGER lastAccess;
    LARGE_INTEGER lastWrite;
    LARGE_INTEGER change;
    ULONG attributes;
};
struct StatusBlock {
    union {
        LONG status;
        void* pointer;
    };
    ULONG_PTR information;
};
const int FILE_BASIC_INFORMATION_CLASS = 4;
using QueryInformationFile = LONG(WINAPI*)(HANDLE, StatusBlock*, void*, ULONG, int);

QueryInformationFile QueryCall() {
    static const QueryInformationFile call = reinterpret_cast<QueryInformationFile>(
        reinterpret_cast<void*>(GetProcAddress(GetModuleHandleW(L"ntdll.dll"), "NtQueryInformationFile")));
    return call;
}

uint64_t Ticks(const LARGE_INTEGER& time) { return static_cast<uint64_t>(time.QuadPart); }

}  // namespace

const uint64_t FILE_TIME_SECOND = 10000000;

uint64_t FileTimeNow() {
    FILETIME now;
    GetSystemTimeAsFileTime(&now);
    return Ticks(now);
}

FileClock File::Clock() {
    FileClock clock;
    const QueryInformationFile query = QueryCall();
    BasicInformation info = {};
    StatusBlock status = {};
    if (query == nullptr || m_handle == INVALID_HANDLE_VALUE ||
        query(m_handle, &status, &info, sizeof info, FILE_BASIC_INFORMATION_CLASS) < 0)
        return clock;
    // The creation time is one any program may set, and Wine gives the Unix change time for
    // it: never a birth. An NTFS file number carries a count of its own that tells a reuse.
    clock.valid = true;
    clock.change = Ticks(info.change);
    clock.lastWrite = Ticks(info.lastWrite);
    return clock;
}

void File::IdentityAndClock(FileIdentity& identity, FileClock& clock) {
    identity = Identity();
    clock = Clock();
}

}  // namespace platform
