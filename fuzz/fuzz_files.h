#pragma once
// A private scratch folder for one fuzzing process, and whole-file writes into it.
#include <cstddef>
#include <cstdint>
#include <string>

// Made once per process under the system's temporary folder; removed at exit.
const std::string& FuzzFolder();
std::string FuzzPath(const char* name);
bool WriteFuzzFile(const std::string& path, const uint8_t* data, size_t size);
// Stops the run with a crash the fuzzer records, for a property that does not hold.
[[noreturn]] void FuzzFailure(const char* what);
