#pragma once
#include <cstdint>

// The most memory this process has held at once, in bytes.
uint64_t PeakMemoryBytes();
