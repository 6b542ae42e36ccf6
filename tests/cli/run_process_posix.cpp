#include "platform/fs.h"
#include "tests/cli/run_process.h"
#include "tests/support/child_process.h"
#include "tests/support/test_files.h"

ProcessResult RunProcess(const std::string& program, const std::vector<std::string>& args, const std::string& input,
                         const std::string& scratchFolder) {
    const std::string out = platform::JoinPath(scratchFolder, "stdout"), err = platform::JoinPath(scratchFolder, "stderr");
    ProcessResult result;
    result.exitCode = RunChild(program, args, input, out, err);
    result.out = ReadText(out);
    result.err = ReadText(err);
    return result;
}

std::string AsStreamsShow(const std::string& text) { return text; }
