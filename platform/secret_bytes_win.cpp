#include "platform/secret_bytes.h"

#include <windows.h>
// RtlGenRandom (advapi32's SystemFunction036): the system's generator on every version
// the program runs on, with no provider to open.
#include <ntsecapi.h>

#include <cstdint>

namespace platform {

bool FillSystemRandom(void* buffer, size_t n) {
    uint8_t* out = static_cast<uint8_t*>(buffer);
    while (n > 0) {
        const ULONG part = n > 0x10000 ? 0x10000 : static_cast<ULONG>(n);
        if (!RtlGenRandom(out, part)) return false;
        out += part;
        n -= part;
    }
    return true;
}

void WipeSecret(void* buffer, size_t n) { SecureZeroMemory(buffer, n); }

}  // namespace platform
