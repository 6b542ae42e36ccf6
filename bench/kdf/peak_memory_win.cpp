/*
 * Asks Windows for the process's memory counters and returns the larger of peak commit charge and
 * peak working set, both already in bytes.
 */
#include "bench/kdf/peak_memory.h"

#include <windows.h>
#include <psapi.h>

uint64_t PeakMemoryBytes() {
    PROCESS_MEMORY_COUNTERS counters = {};
    counters.cb = sizeof counters;
    GetProcessMemoryInfo(GetCurrentProcess(), &counters, sizeof counters);
    return counters.PeakPagefileUsage > counters.PeakWorkingSetSize ? counters.PeakPagefileUsage
                                                                     : counters.PeakWorkingSetSize;
}
