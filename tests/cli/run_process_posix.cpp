#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include "platform/fs.h"
#include "tests/cli/run_process.h"
#include "tests/support/test_files.h"

ProcessResult RunProcess(const std::string& program, const std::vector<std::string>& args, const std::string& input,
                         const std::string& scratchFolder) {
    const std::string in = platform::JoinPath(scratchFolder, "stdin"), out = platform::JoinPath(scratchFolder, "stdout"),
                      err = platform::JoinPath(scratchFolder, "stderr");
    WriteText(in, input);
    ProcessResult result;
    const pid_t child = fork();
    if (child == 0) {
        std::vector<char*> argv{const_cast<char*>(program.c_str())};
        for (const std::string& arg : args) argv.push_back(const_cast<char*>(arg.c_str()));
        argv.push_back(nullptr);
        dup2(open(in.c_str(), O_RDONLY), 0);
        dup2(open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644), 1);
        dup2(open(err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644), 2);
        execv(program.c_str(), argv.data());
        _exit(127);
    }
    int status = 0;
    if (child > 0 && waitpid(child, &status, 0) == child && WIFEXITED(status)) result.exitCode = WEXITSTATUS(status);
    const Bytes outBytes = ReadBytes(out), errBytes = ReadBytes(err);
    result.out.assign(outBytes.begin(), outBytes.end());
    result.err.assign(errBytes.begin(), errBytes.end());
    return result;
}
