#include <windows.h>

#include "platform/file.h"
#include "platform/file_info_win.h"
#include "platform/fs.h"

namespace platform {

namespace {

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
    // The change time is kept by NTFS (and by Wine, from the Unix change time).
    BasicInformation info = {};
    if (m_handle == INVALID_HANDLE_VALUE || !QueryInformation(m_handle, BASIC_INFORMATION, &info, sizeof info))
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
