#include "platform/secret_bytes.h"

#include <sys/random.h>

#include <cerrno>
#include <cstdint>
#include <cstring>

namespace platform {

bool FillSystemRandom(void* buffer, size_t n) {
    uint8_t* out = static_cast<uint8_t*>(buffer);
    // A call may return fewer bytes than asked, or be interrupted by a signal.
    while (n > 0) {
        const ssize_t got = getrandom(out, n, 0);
        if (got < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        out += got;
        n -= static_cast<size_t>(got);
    }
    return true;
}

void WipeSecret(void* buffer, size_t n) { explicit_bzero(buffer, n); }

}  // namespace platform
