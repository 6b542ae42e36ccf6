/*
 * Reads an open file's times through statx as nanoseconds since 1970, the unit the wall-clock
 * reading here shares. A clock is valid only when the system supplied both change and last-write
 * times; a missing birth time alone leaves it valid with birth 0. Identity and clock normally come
 * from one statx call, so they describe the same moment; if that call fails or lacks a needed
 * field, each is asked for separately.
 */
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>

#include <ctime>

#include "platform/file.h"
#include "platform/fs.h"

namespace platform {

namespace {

uint64_t Nanoseconds(const struct statx_timestamp& t) {
    // 2 s and 5 ns give 2000000005; a time before 1970 is negative and wraps to a huge value.
    return static_cast<uint64_t>(static_cast<int64_t>(t.tv_sec) * 1000000000 + t.tv_nsec);
}

}  // namespace

const uint64_t FILE_TIME_SECOND = 1000000000;

uint64_t FileTimeNow() {
    struct timespec now;
    if (::clock_gettime(CLOCK_REALTIME, &now) != 0) return 0;
    return static_cast<uint64_t>(static_cast<int64_t>(now.tv_sec) * 1000000000 + now.tv_nsec);
}

FileClock File::Clock() {
    FileClock clock;
    struct statx info;
    if (m_fd < 0 || ::statx(m_fd, "", AT_EMPTY_PATH, STATX_BTIME | STATX_CTIME | STATX_MTIME, &info) != 0 ||
        (info.stx_mask & (STATX_CTIME | STATX_MTIME)) != (STATX_CTIME | STATX_MTIME))
        return clock;
    clock.valid = true;
    clock.birth = (info.stx_mask & STATX_BTIME) ? Nanoseconds(info.stx_btime) : 0;
    clock.change = Nanoseconds(info.stx_ctime);
    clock.lastWrite = Nanoseconds(info.stx_mtime);
    return clock;
}

void File::IdentityAndClock(FileIdentity& identity, FileClock& clock) {
    constexpr unsigned NEEDED = STATX_INO | STATX_SIZE | STATX_NLINK | STATX_MTIME | STATX_CTIME;
    struct statx info;
    if (m_fd < 0 || ::statx(m_fd, "", AT_EMPTY_PATH, STATX_BASIC_STATS | STATX_BTIME, &info) != 0 ||
        (info.stx_mask & NEEDED) != NEEDED) {
        // A write between these two looks can leave the length older than the clock.
        identity = Identity();
        clock = Clock();
        return;
    }
    // The device as stat names it, so the identity compares with those taken by path.
    identity.valid = true;
    identity.volume = static_cast<uint64_t>(makedev(info.stx_dev_major, info.stx_dev_minor));
    identity.fileId = info.stx_ino;
    identity.length = static_cast<int64_t>(info.stx_size);
    identity.lastWrite = Nanoseconds(info.stx_mtime);
    identity.links = info.stx_nlink;
    clock.valid = true;
    clock.birth = (info.stx_mask & STATX_BTIME) ? Nanoseconds(info.stx_btime) : 0;
    clock.change = Nanoseconds(info.stx_ctime);
    clock.lastWrite = identity.lastWrite;
}

}  // namespace platform
