#include "platform/file.h"

#include "platform/faults.h"
#include "platform/os_error.h"

namespace platform {

int64_t File::Read(void* buffer, size_t n) {
    const faults::Kind fault = faults::Check(faults::Op::Read);
    if (fault == faults::Kind::Fail) {
        detail::SetIoError();
        return -1;
    }
    if (fault == faults::Kind::Short) n /= 2;
    auto* bytes = static_cast<char*>(buffer);
    size_t done = 0;
    while (done < n) {
        const int64_t got = ReadSome(bytes + done, n - done);
        if (got < 0) return -1;
        if (got == 0) break;
        done += static_cast<size_t>(got);
    }
    return static_cast<int64_t>(done);
}

bool File::Write(const void* buffer, size_t n) {
    const faults::Kind fault = faults::Check(faults::Op::Write);
    if (fault == faults::Kind::Fail) {
        detail::SetIoError();
        return false;
    }
    const size_t wanted = fault == faults::Kind::Short ? n / 2 : n;
    const auto* bytes = static_cast<const char*>(buffer);
    size_t done = 0;
    while (done < wanted) {
        const int64_t put = WriteSome(bytes + done, wanted - done);
        if (put < 0) return false;
        if (put == 0) break;
        done += static_cast<size_t>(put);
    }
    // A write that stops short, or takes nothing, means the disk is full.
    if (done < n) {
        detail::SetNoSpaceError();
        return false;
    }
    return true;
}

bool File::Seek(int64_t offset) { return !detail::RefusedNegative(offset) && SeekTo(offset); }

bool File::Truncate(int64_t length) { return !detail::RefusedNegative(length) && TruncateTo(length); }

}  // namespace platform
