/*
 * Spawns a tool with its standard input fed from a pipe and its two outputs sent to files, then
 * collects its exit status. The constructor starts the child and hands over the password at once;
 * Wait() and Kill() afterwards share m_pid, m_status and m_reaped, so a child is reaped once and
 * its status can be asked for again.
 */
#include "tests/interrupt/tool_process.h"

#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace {

const char* OrNull(const std::string& path) { return path.empty() ? "/dev/null" : path.c_str(); }

}  // namespace

CToolProcess::CToolProcess(const std::string& tool, const std::vector<std::string>& args,
                           const std::string& password, const std::string& stdoutPath,
                           const std::string& stderrPath) {
    int input[2];
    // Leaves m_pid at -1, so Started() is false and Wait() gives -1.
    if (::pipe(input) != 0) return;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, input[0], 0);
    // If the child kept the write end too, it would never see end of file on its own input.
    posix_spawn_file_actions_addclose(&actions, input[1]);
    posix_spawn_file_actions_addopen(&actions, 1, OrNull(stdoutPath), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    posix_spawn_file_actions_addopen(&actions, 2, OrNull(stderrPath), O_WRONLY | O_CREAT | O_TRUNC, 0644);

    std::vector<char*> argv{const_cast<char*>(tool.c_str())};
    for (const std::string& arg : args) argv.push_back(const_cast<char*>(arg.c_str()));
    argv.push_back(nullptr);
    // posix_spawn returns its error and may leave the pid unspecified, so a failure is set back to
    // -1 for Started() to see.
    if (posix_spawn(&m_pid, tool.c_str(), &actions, nullptr, argv.data(), environ) != 0) m_pid = -1;
    posix_spawn_file_actions_destroy(&actions);
    ::close(input[0]);
    // One line, well below the pipe's capacity: the write never waits for the child.
    const std::string line = password + "\n";
    ssize_t ignored = ::write(input[1], line.data(), line.size());
    (void)ignored;
    ::close(input[1]);
}

CToolProcess::~CToolProcess() {
    if (Started() && !m_reaped) {
        ::kill(m_pid, SIGKILL);
        Wait();
    }
}

bool CToolProcess::Kill() {
    if (!Started() || m_reaped) return false;
    ::kill(m_pid, SIGKILL);
    Wait();
    // A child that had exited unreaped before the signal keeps its own exit status, so the answer
    // for it is false.
    return WIFSIGNALED(m_status) && WTERMSIG(m_status) == SIGKILL;
}

int CToolProcess::Wait() {
    if (!Started()) return -1;
    if (!m_reaped) {
        while (::waitpid(m_pid, &m_status, 0) < 0 && errno == EINTR) {
        }
        m_reaped = true;
    }
    return WIFEXITED(m_status) ? WEXITSTATUS(m_status) : -1;
}

int RunTool(const std::string& tool, const std::vector<std::string>& args, const std::string& password,
            const std::string& stdoutPath, const std::string& stderrPath) {
    CToolProcess process(tool, args, password, stdoutPath, stderrPath);
    return process.Wait();
}
