#pragma once
// Process-wide facts: memory, clock, program folder, last error.
#include <cstdint>
#include <string>

namespace platform {

uint64_t AvailablePhysicalMemory();
// The CPUs this process may run on (its affinity mask, as a container or `taskset` sets it),
// at least 1: the machine's cores may be many more.
unsigned UsableCpuCount();
// Local time as "%Y%m%d%H%M%S".
std::string LocalTimeStamp();
// The running program's file; empty when the system does not tell.
std::string ProgramPath();
// Its folder, without a trailing separator.
std::string ProgramFolder();
// Its name without the extension.
std::string ProgramName();

unsigned LastErrorCode();
std::string ErrorText(unsigned code);

}  // namespace platform
