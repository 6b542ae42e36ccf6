#pragma once
// Runs the command-line tool as a child process, password on standard input.
#include <string>
#include <sys/types.h>
#include <vector>

class CToolProcess {
public:
    // Output goes to the named files ("" discards it).
    CToolProcess(const std::string& tool, const std::vector<std::string>& args, const std::string& password,
                 const std::string& stdoutPath = std::string(), const std::string& stderrPath = std::string());
    ~CToolProcess();
    CToolProcess(const CToolProcess&) = delete;
    CToolProcess& operator=(const CToolProcess&) = delete;

    bool Started() const { return m_pid > 0; }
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
int RunTool(const std::string& tool, const std::vector<std::string>& args, const std::string& password,
            const std::string& stdoutPath = std::string(), const std::string& stderrPath = std::string());
