/*
 * Splits the running program's path at its last separator into folder and name; an empty path
 * gives empty results for both.
 */
#include "platform/fs.h"
#include "platform/system.h"

namespace platform {

std::string ProgramFolder() {
    const std::string program = ProgramPath();
    const size_t separator = LastSeparator(program);
    if (separator == std::string::npos) return std::string();
    // A program in the root keeps the root's separator.
    return program.substr(0, separator == 0 ? 1 : separator);
}

std::string ProgramName() {
    const std::string program = ProgramPath();
    const size_t separator = LastSeparator(program);
    std::string name = separator == std::string::npos ? program : program.substr(separator + 1);
    // Only the last extension goes: "tool.v2.exe" gives "tool.v2".
    const size_t dot = name.rfind('.');
    if (dot != std::string::npos) name.erase(dot);
    return name;
}

}  // namespace platform
