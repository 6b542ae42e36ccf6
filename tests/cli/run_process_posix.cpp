/*
 * Runs a program to its end with files as its three standard streams. The input is written to a
 * scratch file first, the child is spawned with its streams redirected, and the output files are
 * read once it has been waited for. As the streams are files, the child is not held up by a full
 * pipe while the parent merely waits.
 */
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>

#include "platform/fs.h"
#include "tests/cli/run_process.h"
#include "tests/support/test_files.h"

extern char** environ;

namespace {

// One descriptor, closed by its owner.
class CDescriptor {
public:
    explicit CDescriptor(int fd) : m_fd(fd) {}
    ~CDescriptor() {
        if (m_fd >= 0) ::close(m_fd);
    }
    CDescriptor(const CDescriptor&) = delete;
    CDescriptor& operator=(const CDescriptor&) = delete;
    int Fd() const { return m_fd; }

private:
    int m_fd;
};

}  // namespace

ProcessResult RunProcessOnBytes(const std::string& program, const std::vector<std::string>& args, const std::string& input,
                                const std::string& scratchFolder) {
    const std::string in = platform::JoinPath(scratchFolder, "stdin"), out = platform::JoinPath(scratchFolder, "stdout"),
                      err = platform::JoinPath(scratchFolder, "stderr");
    WriteText(in, input);
    ProcessResult result;
    {
        // The child shares this descriptor's offset, so what it read shows here afterwards.
        const CDescriptor inFile(::open(in.c_str(), O_RDONLY | O_CLOEXEC));
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        // The copy made as descriptor 0 loses the close-on-exec flag, so it survives into the
        // program while the original is closed there.
        posix_spawn_file_actions_adddup2(&actions, inFile.Fd(), 0);
        posix_spawn_file_actions_addopen(&actions, 1, out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        posix_spawn_file_actions_addopen(&actions, 2, err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        std::vector<char*> argv{const_cast<char*>(program.c_str())};
        for (const std::string& arg : args) argv.push_back(const_cast<char*>(arg.c_str()));
        argv.push_back(nullptr);
        pid_t pid = -1;
        // If the input cannot be opened or the spawn fails, exitCode and inputRead both keep their
        // -1.
        const bool started = inFile.Fd() >= 0 && posix_spawn(&pid, program.c_str(), &actions, nullptr, argv.data(), environ) == 0;
        posix_spawn_file_actions_destroy(&actions);
        int status = 0;
        if (started) {
            while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
            }
            // A child ended by a signal has no exit status, so exitCode stays -1 although
            // inputRead is still set.
            if (WIFEXITED(status)) result.exitCode = WEXITSTATUS(status);
            result.inputRead = static_cast<long long>(::lseek(inFile.Fd(), 0, SEEK_CUR));
        }
    }
    result.out = ReadText(out);
    result.err = ReadText(err);
    return result;
}

std::string AsStreamsShow(const std::string& text) { return text; }
