#pragma once
// POSIX system calls that a signal may interrupt before they have done anything.
#include <cerrno>

namespace platform::detail {

// Runs one call again as long as it fails with EINTR.
template <typename Call>
auto Retrying(Call call) {
    decltype(call()) result;
    do {
        result = call();
    } while (result < 0 && errno == EINTR);
    return result;
}

}  // namespace platform::detail
