#pragma once
// POSIX only: what a file's status says, in the layer's own terms.
#include <sys/stat.h>

#include <cstdint>

#include "platform/fs.h"

namespace platform::detail {

inline FileIdentity IdentityFromStat(const struct stat& info) {
    FileIdentity identity;
    identity.valid = true;
    identity.volume = static_cast<uint64_t>(info.st_dev);
    identity.fileId = static_cast<uint64_t>(info.st_ino);
    identity.length = info.st_size;
    identity.lastWrite =
        static_cast<uint64_t>(static_cast<int64_t>(info.st_mtim.tv_sec) * 1000000000 + info.st_mtim.tv_nsec);
    identity.links = static_cast<uint64_t>(info.st_nlink);
    return identity;
}

// Of a status taken without following a final link.
inline EntryInfo EntryFromStat(const struct stat& info) {
    EntryInfo entry;
    if (S_ISLNK(info.st_mode))
        entry.kind = EntryKind::Link;
    else if (S_ISDIR(info.st_mode))
        entry.kind = EntryKind::Folder;
    else if (S_ISREG(info.st_mode))
        entry.kind = EntryKind::Regular;
    else
        entry.kind = EntryKind::Other;
    entry.links = static_cast<uint64_t>(info.st_nlink);
    entry.identity = IdentityFromStat(info);
    return entry;
}

}  // namespace platform::detail
