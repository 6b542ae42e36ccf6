#pragma once
// Bytes that must stay secret or unpredictable: fresh ones from the system's own random
// source, and wiping them in a way the compiler cannot leave out.
#include <cstddef>

namespace platform {

// Fills all n bytes from the system's generator (getrandom; RtlGenRandom), or false. There is
// no fallback: a caller that gets false must give up what it was doing.
bool FillSystemRandom(void* buffer, size_t n);
// Overwrites n bytes with zeros, even when they are never read again.
void WipeSecret(void* buffer, size_t n);

}  // namespace platform
