#pragma once
// Process-wide facts: memory, clock, program folder, last error.
#include <cstdint>
#include <string>

namespace platform {

uint64_t AvailablePhysicalMemory();
// Local time as "%Y%m%d%H%M%S".
std::string LocalTimeStamp();
// Folder of the running program's file, without a trailing separator.
std::string ProgramFolder();

unsigned LastErrorCode();
std::string ErrorText(unsigned code);

}  // namespace platform
