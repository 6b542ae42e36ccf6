// POSIX: the tool asks for the password on a pseudo-terminal, as a person at a terminal sees it.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>
#include <vector>

#include "platform/fs.h"
#include "platform/system.h"

namespace {

const char PROMPT[] = "请输入密码：";
const char PROMPT_AGAIN[] = "请重输密码：";
const int PATIENCE_MS = 30000;  // a guard against a hang, not a measure of speed

enum class Start { Alone, UnderShell };

// The tool on the terminal side of a pseudo-terminal, in a session of its own: alone, or
// as the foreground job of a small shell that stops and continues it as a shell's job control
// does (the stop of a job alone in its session would be discarded).
class CToolOnTerminal {
public:
    // `ignored`: a signal the tool is started with ignored (as nohup does), or 0.
    CToolOnTerminal(const std::vector<std::string>& args, int ignored = 0, Start start = Start::Alone) {
        int report[2], command[2];
        if (openpty(&m_master, &m_terminal, nullptr, nullptr, nullptr) != 0 || pipe2(report, O_CLOEXEC) != 0 || pipe2(command, O_CLOEXEC) != 0)
            return;
        tcgetattr(m_terminal, &m_initial);
        const std::string program = platform::JoinPath(platform::ProgramFolder(), TOOL_FILE_NAME);
        std::vector<char*> argv{const_cast<char*>(program.c_str())};
        for (const std::string& arg : args) argv.push_back(const_cast<char*>(arg.c_str()));
        argv.push_back(nullptr);
        m_pid = fork();
        if (m_pid == 0) {
            setsid();
            ioctl(m_terminal, TIOCSCTTY, 0);
            for (int fd = 0; fd < 3; ++fd) dup2(m_terminal, fd);
            close(m_master);
            if (ignored != 0) signal(ignored, SIG_IGN);
            if (start == Start::UnderShell) RunShell(program, argv, report[1], command[0]);
            execv(program.c_str(), argv.data());
            _exit(127);
        }
        close(report[1]);
        close(command[0]);
        m_report = report[0];
        m_command = command[1];
    }
    ~CToolOnTerminal() {
        if (m_pid > 0 && !m_reaped) {
            kill(m_pid, SIGKILL);
            Wait();
        }
        for (int fd : {m_master, m_terminal, m_report, m_command})
            if (fd >= 0) close(fd);
    }
    CToolOnTerminal(const CToolOnTerminal&) = delete;
    CToolOnTerminal& operator=(const CToolOnTerminal&) = delete;

    bool Started() const { return m_pid > 0; }

    // Reads what the terminal shows until `text` has appeared since `from`.
    bool WaitFor(const std::string& text, size_t from = 0) {
        for (int waited = 0; m_shown.find(text, from) == std::string::npos; waited += 100) {
            if (waited >= PATIENCE_MS) return false;
            pollfd p = {m_master, POLLIN, 0};
            if (poll(&p, 1, 100) <= 0) continue;
            char buffer[256];
            const ssize_t n = read(m_master, buffer, sizeof buffer);
            if (n > 0) m_shown.append(buffer, static_cast<size_t>(n));
        }
        return true;
    }
    void Type(const std::string& keys) { ASSERT_EQ(write(m_master, keys.data(), keys.size()), ssize_t(keys.size())); }
    void Signal(int number) { kill(m_pid, number); }
    bool EchoIsOn() const {
        termios now;
        return tcgetattr(m_terminal, &now) == 0 && (now.c_lflag & ECHO) != 0;
    }
    bool TerminalAsAtStart() const {
        termios now;
        return tcgetattr(m_terminal, &now) == 0 && now.c_lflag == m_initial.c_lflag &&
               now.c_iflag == m_initial.c_iflag && now.c_oflag == m_initial.c_oflag;
    }
    // The raw wait status.
    int Wait() {
        while (waitpid(m_pid, &m_status, 0) < 0 && errno == EINTR) {
        }
        m_reaped = true;
        return m_status;
    }
    const std::string& Shown() const { return m_shown; }

    // Under the shell: the job has stopped.
    bool WaitStopped() {
        pollfd p = {m_report, POLLIN, 0};
        char c = 0;
        return poll(&p, 1, PATIENCE_MS) == 1 && read(m_report, &c, 1) == 1 && c == 'S';
    }
    // Under the shell: the job in the foreground again and continued, as fg does.
    void Continue() { ASSERT_EQ(write(m_command, "c", 1), 1); }
    bool WaitEchoOff() {
        for (int waited = 0; EchoIsOn(); waited += 10) {
            if (waited >= PATIENCE_MS) return false;
            usleep(10000);
        }
        return true;
    }

private:
    // The shell's side, in the forked child: the tool as its foreground job; reports each stop
    // and continues the job when told; exits as the job did.
    [[noreturn]] static void RunShell(const std::string& program, std::vector<char*>& argv, int report, int command) {
        signal(SIGTTOU, SIG_IGN);  // the shell hands the terminal on from the background
        const pid_t job = fork();
        if (job == 0) {
            setpgid(0, 0);
            tcsetpgrp(STDIN_FILENO, getpid());
            signal(SIGTTOU, SIG_DFL);
            execv(program.c_str(), argv.data());
            _exit(127);
        }
        setpgid(job, job);
        for (;;) {
            int status = 0;
            if (waitpid(job, &status, WUNTRACED) < 0) {
                if (errno == EINTR) continue;
                _exit(126);
            }
            if (!WIFSTOPPED(status)) _exit(WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status));
            char c = 0;
            if (write(report, "S", 1) != 1 || read(command, &c, 1) != 1) _exit(125);
            tcsetpgrp(STDIN_FILENO, job);
            kill(-job, SIGCONT);
        }
    }

    int m_master = -1;
    int m_terminal = -1;
    int m_report = -1;
    int m_command = -1;
    termios m_initial{};
    pid_t m_pid = -1;
    int m_status = 0;
    bool m_reaped = false;
    std::string m_shown;
};

// The tool at its hidden prompt takes "abc", prints its tag, ends well, never shows what was
// typed and gives the terminal back as it was.
void ExpectHiddenPasswordTaken(CToolOnTerminal& tool) {
    tool.Type("abc\n");
    ASSERT_TRUE(tool.WaitFor("900150983cD24FB0D6963f7d28e17f72")) << tool.Shown();
    const int status = tool.Wait();
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
    EXPECT_EQ(tool.Shown().find("abc"), std::string::npos) << tool.Shown();
    EXPECT_TRUE(tool.TerminalAsAtStart());
}

TEST(TerminalTest, TypedPasswordIsNotEchoedAndTheEchoComesBack) {
    CToolOnTerminal tool({"tag"});
    ASSERT_TRUE(tool.Started());
    ASSERT_TRUE(tool.WaitFor(PROMPT)) << tool.Shown();
    EXPECT_FALSE(tool.EchoIsOn());
    ExpectHiddenPasswordTaken(tool);
}

// The password dialog's refusals on the terminal: after both questions of encrypt, after the
// one of decrypt, as a line of the tool's own; exit status 2 and the terminal as it was.
TEST(TerminalTest, RefusedPasswordIsToldAfterTheQuestions) {
    const struct {
        std::vector<std::string> args;
        std::vector<std::string> typed;  // one line after each question
        const char* refusal;
    } cases[] = {
        {{"encrypt", "nothing"}, {"one", "two"}, "ostrilan: 密码不一致，请重新输入"},
        {{"encrypt", "nothing"}, {"", ""}, "ostrilan: 密码不能为空！"},
        {{"decrypt", "nothing"}, {""}, "ostrilan: 密码不能为空！"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::PrintToString(c.args) + " " + testing::PrintToString(c.typed));
        CToolOnTerminal tool(c.args);
        ASSERT_TRUE(tool.Started());
        const char* questions[] = {PROMPT, PROMPT_AGAIN};
        size_t from = 0;
        for (size_t i = 0; i < c.typed.size(); ++i) {
            ASSERT_TRUE(tool.WaitFor(questions[i], from)) << tool.Shown();
            from = tool.Shown().size();
            tool.Type(c.typed[i] + "\n");
        }
        ASSERT_TRUE(tool.WaitFor(c.refusal, from)) << tool.Shown();
        const int status = tool.Wait();
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 2) << status;
        EXPECT_EQ(tool.Shown().find(PROMPT_AGAIN) != std::string::npos, c.typed.size() == 2) << tool.Shown();
        EXPECT_TRUE(tool.TerminalAsAtStart());
    }
}

// Every way out while the echo is off gives the terminal back as it was, ends the prompt's
// line, and the tool still dies of the signal, so its caller sees why it ended.
TEST(TerminalTest, SignalAtThePromptRestoresTheEcho) {
    const struct {
        int number;
        const char* key;  // typed on the terminal, or sent with kill when empty
    } cases[] = {{SIGINT, "\x03"}, {SIGQUIT, "\x1c"}, {SIGTERM, ""}, {SIGHUP, ""}};
    for (const auto& c : cases) {
        SCOPED_TRACE(strsignal(c.number));
        CToolOnTerminal tool({"encrypt", "nothing"});
        ASSERT_TRUE(tool.Started());
        ASSERT_TRUE(tool.WaitFor(PROMPT)) << tool.Shown();
        ASSERT_FALSE(tool.EchoIsOn());
        const size_t promptEnd = tool.Shown().size();
        if (*c.key != '\0')
            tool.Type(c.key);
        else
            tool.Signal(c.number);
        const int status = tool.Wait();
        EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == c.number) << status;
        EXPECT_TRUE(tool.TerminalAsAtStart());
        EXPECT_TRUE(tool.WaitFor("\n", promptEnd)) << tool.Shown();
    }
}

// Ctrl-Z gives the shell the terminal with its echo; fg gives the prompt its hidden echo again,
// whatever the shell did to the terminal meanwhile, and the reading goes on.
TEST(TerminalTest, StopAndContinueAtThePrompt) {
    CToolOnTerminal tool({"tag"}, 0, Start::UnderShell);
    ASSERT_TRUE(tool.Started());
    ASSERT_TRUE(tool.WaitFor(PROMPT)) << tool.Shown();
    ASSERT_FALSE(tool.EchoIsOn());
    tool.Type("\x1a");
    ASSERT_TRUE(tool.WaitStopped());
    EXPECT_TRUE(tool.TerminalAsAtStart());
    tool.Continue();
    ASSERT_TRUE(tool.WaitEchoOff());
    ExpectHiddenPasswordTaken(tool);
}

// Started with hang-ups ignored (nohup), the tool keeps them ignored at the prompt.
TEST(TerminalTest, SignalIgnoredAtStartStaysIgnored) {
    CToolOnTerminal tool({"tag"}, SIGHUP);
    ASSERT_TRUE(tool.Started());
    ASSERT_TRUE(tool.WaitFor(PROMPT)) << tool.Shown();
    tool.Signal(SIGHUP);
    tool.Type("abc\n");
    ASSERT_TRUE(tool.WaitFor("900150983cD24FB0D6963f7d28e17f72")) << tool.Shown();
    const int status = tool.Wait();
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
    EXPECT_TRUE(tool.TerminalAsAtStart());
}

}  // namespace
