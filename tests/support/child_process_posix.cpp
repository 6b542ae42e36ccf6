/*
 * Starts a program with posix_spawn, feeds it prepared input through a pipe and collects its exit
 * status. The constructor does all the starting; Running, Kill and Wait then share the pid, the
 * raw status and the reaped flag. Once the child is reaped its pid may belong to another process,
 * so nothing signals or waits on it after that.
 */
#include "tests/support/child_process.h"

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

CChildProcess::CChildProcess(const std::string& program, const std::vector<std::string>& args,
                             const std::string& input, const std::string& stdoutPath, const std::string& stderrPath) {
    int stdinPipe[2];
    // On failure m_pid stays -1, and Started() reports it.
    if (::pipe(stdinPipe) != 0) return;
    // Written while this process still holds the reading end, so a child that exits without
    // reading never leaves the write without a reader; well below the pipe's capacity, it
    // never waits either.
    ssize_t ignored = ::write(stdinPipe[1], input.data(), input.size());
    (void)ignored;
    ::close(stdinPipe[1]);
    // The writing end is closed by now, so the child does not inherit it and meets end of file
    // after the input.
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, stdinPipe[0], 0);
    posix_spawn_file_actions_addopen(&actions, 1, OrNull(stdoutPath), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    posix_spawn_file_actions_addopen(&actions, 2, OrNull(stderrPath), O_WRONLY | O_CREAT | O_TRUNC, 0644);

    // The program's own name comes first and a null pointer ends the list. The strings are
    // borrowed, which is enough for the length of the call.
    std::vector<char*> argv{const_cast<char*>(program.c_str())};
    for (const std::string& arg : args) argv.push_back(const_cast<char*>(arg.c_str()));
    argv.push_back(nullptr);
    // The error is the return value, and the pid is unspecified after a failure, hence the reset.
    // PATH is not searched.
    if (posix_spawn(&m_pid, program.c_str(), &actions, nullptr, argv.data(), environ) != 0) m_pid = -1;
    posix_spawn_file_actions_destroy(&actions);
    ::close(stdinPipe[0]);
}

CChildProcess::~CChildProcess() {
    if (Started() && !m_reaped) {
        ::kill(m_pid, SIGKILL);
        Wait();
    }
}

bool CChildProcess::Kill() {
    if (!Started() || m_reaped) return false;
    ::kill(m_pid, SIGKILL);
    Wait();
    // A child that had already ended but was not yet reaped keeps its own status, so this gives
    // false.
    return WIFSIGNALED(m_status) && WTERMSIG(m_status) == SIGKILL;
}

bool CChildProcess::Running() {
    if (!Started() || m_reaped) return false;
    const pid_t ended = ::waitpid(m_pid, &m_status, WNOHANG);
    // Zero means no change of state yet; an interrupted call tells nothing, so the child counts as
    // running.
    if (ended == 0 || (ended < 0 && errno == EINTR)) return true;
    m_reaped = true;
    return false;
}

int CChildProcess::Wait() {
    if (!Started()) return -1;
    if (!m_reaped) {
        while (::waitpid(m_pid, &m_status, 0) < 0 && errno == EINTR) {
        }
        m_reaped = true;
    }
    // Death by a signal gives -1. The status is kept, so later calls return the same answer.
    return WIFEXITED(m_status) ? WEXITSTATUS(m_status) : -1;
}

int RunChild(const std::string& program, const std::vector<std::string>& args, const std::string& input,
             const std::string& stdoutPath, const std::string& stderrPath) {
    CChildProcess process(program, args, input, stdoutPath, stderrPath);
    return process.Wait();
}
