#pragma once
// The real tool, run as a separate program, with scratch folders for its streams and files.
#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "platform/fs.h"
#include "platform/system.h"
#include "tests/cli/run_process.h"
#include "tests/support/test_files.h"

// Lines of a stream, each without its line end (the console may add CR).
inline std::vector<std::string> Lines(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream stream(text);
    std::string line;
    while (std::getline(stream, line)) {
        if (!line.empty() && line.back() == '\r') line.pop_back();
        lines.push_back(line);
    }
    return lines;
}

class ToolTest : public ::testing::Test {
protected:
    ProcessResult Run(const std::vector<std::string>& args, const std::string& input) {
        return RunProcess(Tool(), args, input, streams.Path());
    }
    ProcessResult RunOnBytes(const std::vector<std::string>& args, const std::string& input) {
        return RunProcessOnBytes(Tool(), args, input, streams.Path());
    }
    static std::string Tool() { return platform::JoinPath(platform::ProgramFolder(), TOOL_FILE_NAME); }

    ScratchDir streams;
    ScratchDir files;
};
