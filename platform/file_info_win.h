#pragma once
// Windows only: what the system's file information structures say, in the layer's own terms.
#include <windows.h>

#include <cstdint>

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

}  // namespace platform
