/*
 * Builds whole reads and writes on the system's partial ones, with the fault seam asked once per
 * request rather than once per piece. Read and WriteAll loop until the count is met, nothing more
 * moves or an error comes. Write and WriteAt share WriteAll and differ only in the function they
 * hand it and in the offset check.
 */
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
    // Half the request is read and reported as success: asked for 10, the caller gets at most 5,
    // as it would near the end of a file.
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

namespace {

// n bytes through `put` (one call of the system: bytes, count, bytes done before), as the
// seam says.
template <typename Put>
bool WriteAll(const void* buffer, size_t n, Put put) {
    const faults::Kind fault = faults::Check(faults::Op::Write);
    if (fault == faults::Kind::Fail) {
        detail::SetIoError();
        return false;
    }
    // The test after the loop compares with n, not wanted: a Short write of 10 puts down up to 5
    // bytes, then fails as a full disk.
    const size_t wanted = fault == faults::Kind::Short ? n / 2 : n;
    const auto* bytes = static_cast<const char*>(buffer);
    size_t done = 0;
    while (done < wanted) {
        const int64_t made = put(bytes + done, wanted - done, done);
        if (made < 0) return false;
        if (made == 0) break;
        done += static_cast<size_t>(made);
    }
    // A write that stops short, or takes nothing, means the disk is full.
    if (done < n) {
        detail::SetNoSpaceError();
        return false;
    }
    return true;
}

}  // namespace

bool File::Write(const void* buffer, size_t n) {
    return WriteAll(buffer, n, [&](const char* bytes, size_t count, size_t) { return WriteSome(bytes, count); });
}

bool File::WriteAt(int64_t offset, const void* buffer, size_t n) {
    if (detail::RefusedNegative(offset)) return false;
    return WriteAll(buffer, n, [&](const char* bytes, size_t count, size_t done) {
        // Each round names its own position, so done must move the offset along with the data.
        return WriteSomeAt(bytes, count, offset + static_cast<int64_t>(done));
    });
}

bool File::Seek(int64_t offset) { return !detail::RefusedNegative(offset) && SeekTo(offset); }

bool File::Truncate(int64_t length) { return !detail::RefusedNegative(length) && TruncateTo(length); }

namespace {

const size_t HOLD_COUNT_BYTES = 8;

}  // namespace

// The system's own calls: the lock's count is no part of the data the seam's reads and writes count.
bool File::ReadHoldCount(uint64_t& count) {
    // Zeroed so that a file shorter than 8 bytes reads as if padded with zeros; an empty one gives
    // 0.
    uint8_t bytes[HOLD_COUNT_BYTES] = {};
    for (size_t done = 0; done < HOLD_COUNT_BYTES;) {
        const int64_t got = ReadSomeAt(bytes + done, HOLD_COUNT_BYTES - done, static_cast<int64_t>(done));
        if (got < 0) return false;
        if (got == 0) break;
        done += static_cast<size_t>(got);
    }
    count = 0;
    // The lowest byte comes first in the file, so the loop runs from the last: bytes 2, 1 and six
    // zeros give 258.
    for (size_t i = HOLD_COUNT_BYTES; i-- > 0;) count = (count << 8) | bytes[i];
    return true;
}

bool File::WriteHoldCount(uint64_t count) {
    uint8_t bytes[HOLD_COUNT_BYTES];
    for (size_t i = 0; i < HOLD_COUNT_BYTES; ++i) bytes[i] = static_cast<uint8_t>(count >> (8 * i));
    // One call without a retry: a partial write is reported as failure.
    return WriteSomeAt(bytes, HOLD_COUNT_BYTES, 0) == static_cast<int64_t>(HOLD_COUNT_BYTES);
}

}  // namespace platform
