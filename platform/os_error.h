#pragma once
// Error codes the layer leaves behind when it refuses an operation itself
// (a fault armed by a test, an argument the system would not take).
#include <cstdint>

#include "platform/faults.h"

namespace platform::detail {

void SetIoError();
void SetNoSpaceError();
void SetInvalidArgumentError();

// A negative position or length, which no system call takes.
inline bool RefusedNegative(int64_t value) {
    if (value >= 0) return false;
    SetInvalidArgumentError();
    return true;
}

// For operations that cannot come up short: any armed fault makes them fail.
inline bool Refused(faults::Op op) {
    if (faults::Check(op) == faults::Kind::None) return false;
    SetIoError();
    return true;
}

}  // namespace platform::detail
