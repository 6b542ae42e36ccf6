/*
 * Takes the process's peak resident set from getrusage and scales it from KiB, Linux's unit for
 * it, to bytes.
 */
#include "bench/kdf/peak_memory.h"

#include <sys/resource.h>

uint64_t PeakMemoryBytes() {
    rusage usage = {};
    getrusage(RUSAGE_SELF, &usage);
    return static_cast<uint64_t>(usage.ru_maxrss) * 1024;
}
