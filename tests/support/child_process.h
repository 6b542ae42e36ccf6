#pragma once
// POSIX only: a program run as a child process, its standard input given as text.
#include <string>
#include <sys/types.h>
#include <vector>

class CChildProcess {
public:
    // The input is written whole before the child runs, so it must fit in a pipe (a few KiB
    // is always safe). Output goes to the named files ("" discards it).
    CChildProcess(const std::string& program, const std::vector<std::string>& args, const std::string& input,
                  const std::string& stdoutPath = std::string(), const std::string& stderrPath = std::string());
    ~CChildProcess();
    CChildProcess(const CChildProcess&) = delete;
    CChildProcess& operator=(const CChildProcess&) = delete;

    bool Started() const { return m_pid > 0; }
    // False once the child has ended (it is then reaped: Wait() gives its status at once).
    bool Running();
    // SIGKILL; true when the child was still running and died of it.
    bool Kill();
    // Exit status, or -1 when it did not exit normally.
    int Wait();

private:
    pid_t m_pid = -1;
    int m_status = 0;
    bool m_reaped = false;
};

// Runs to the end; the exit status.
int RunChild(const std::string& program, const std::vector<std::string>& args, const std::string& input,
             const std::string& stdoutPath = std::string(), const std::string& stderrPath = std::string());
