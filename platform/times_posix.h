#pragma once
// POSIX only: a file's times as statx gives them, by path or by open file.
#include <fcntl.h>
#include <sys/stat.h>

#include <cstdint>

#include "platform/fs.h"

namespace platform::detail {

// Times before 1970 are negative counts, kept in two's complement.
inline uint64_t StatxNanoseconds(const struct statx_timestamp& t) {
    return static_cast<uint64_t>(static_cast<int64_t>(t.tv_sec) * 1000000000 + t.tv_nsec);
}

// path relative to dirfd; an empty path with AT_EMPTY_PATH names dirfd itself.
inline FileTimes StatxTimes(int dirfd, const char* path, int flags) {
    FileTimes times;
    struct statx info;
    if (::statx(dirfd, path, flags, STATX_ATIME | STATX_MTIME | STATX_BTIME, &info) != 0) return times;
    times.valid = true;
    times.creation = (info.stx_mask & STATX_BTIME) ? StatxNanoseconds(info.stx_btime) : 0;
    times.lastAccess = StatxNanoseconds(info.stx_atime);
    times.lastWrite = StatxNanoseconds(info.stx_mtime);
    return times;
}

}  // namespace platform::detail
