#pragma once
// Runs a program to its end with its standard input from a file and its output captured.
#include <string>
#include <vector>

#include "platform/text_codec.h"

struct ProcessResult {
    int exitCode = -1;
    std::string out;
    std::string err;
    long long inputRead = -1;   // bytes of the input file the program took (its offset at the end)
};

// The input is given as the bytes the file holds. Files for the streams go into
// `scratchFolder`. The output comes back in UTF-8.
ProcessResult RunProcessOnBytes(const std::string& program, const std::vector<std::string>& args, const std::string& input,
                                const std::string& scratchFolder);

// The input given as text, in the system code page as a pipe or a file carries it.
inline ProcessResult RunProcess(const std::string& program, const std::vector<std::string>& args, const std::string& input,
                                const std::string& scratchFolder) {
    return RunProcessOnBytes(program, args, platform::Utf8ToSystemCodePage(input), scratchFolder);
}

// A text as it comes back from a stream that is a file: on Windows through the system code
// page, so a character it cannot hold reads as "?".
std::string AsStreamsShow(const std::string& text);
