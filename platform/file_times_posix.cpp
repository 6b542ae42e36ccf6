/*
 * Gives the open file's birth time in nanoseconds since 1970, or 0 when closed, failing or not
 * told one.
 */
#include <fcntl.h>
#include <sys/stat.h>

#include "platform/file.h"

namespace platform {

uint64_t File::CreationTime() {
    struct statx info;
    if (m_fd < 0 || ::statx(m_fd, "", AT_EMPTY_PATH, STATX_BTIME, &info) != 0 || (info.stx_mask & STATX_BTIME) == 0)
        return 0;
    return static_cast<uint64_t>(static_cast<int64_t>(info.stx_btime.tv_sec) * 1000000000 + info.stx_btime.tv_nsec);
}

}  // namespace platform
