#pragma once
// Runs a program to its end with its standard input from bytes and its output captured.
#include <string>
#include <vector>

struct ProcessResult {
    int exitCode = -1;
    std::string out;
    std::string err;
};

// Files for the streams go into `scratchFolder`. The output comes back in UTF-8.
ProcessResult RunProcess(const std::string& program, const std::vector<std::string>& args, const std::string& input,
                         const std::string& scratchFolder);

// A text as it comes back from a stream that is a file: on Windows through the system code
// page, so a character it cannot hold reads as "?".
std::string AsStreamsShow(const std::string& text);
