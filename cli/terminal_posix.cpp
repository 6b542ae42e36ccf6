#include <signal.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <cstddef>
#include <cstdio>

#include "cli/terminal.h"

namespace {

// A signal handler may touch nothing but these: the terminal as it was and as the prompt
// has it, and whether the echo is off now.
termios g_savedTerminal;
termios g_quietTerminal;
volatile sig_atomic_t g_echoIsOff = 0;

// Ctrl-C, Ctrl-\, kill, a closed terminal: gives the terminal back its echo, then dies of
// the signal as if nothing had caught it (the handler is reset on entry and the signal
// stays blocked until it returns).
extern "C" void RestoreTerminalAndDie(int signalNumber) {
    if (g_echoIsOff) {
        tcsetattr(STDIN_FILENO, TCSANOW, &g_savedTerminal);
        // The prompt's line was never ended.
        const ssize_t ignored = write(STDERR_FILENO, "\n", 1);
        (void)ignored;
    }
    raise(signalNumber);
}

// Ctrl-Z: the shell gets the terminal back with its echo while the tool is stopped.
extern "C" void RestoreTerminalAndStop(int) {
    const int savedErrno = errno;
    if (g_echoIsOff) tcsetattr(STDIN_FILENO, TCSANOW, &g_savedTerminal);
    struct sigaction stop = {};
    struct sigaction caught;
    stop.sa_handler = SIG_DFL;
    sigemptyset(&stop.sa_mask);
    sigaction(SIGTSTP, &stop, &caught);
    sigset_t tstp;
    sigemptyset(&tstp);
    sigaddset(&tstp, SIGTSTP);
    raise(SIGTSTP);
    sigprocmask(SIG_UNBLOCK, &tstp, nullptr);  // stops here until continued
    sigaction(SIGTSTP, &caught, nullptr);
    errno = savedErrno;
}

// Continued (after Ctrl-Z and fg, or a stop from outside): a shell may have put its own
// echo back meanwhile, so the prompt's terminal is made again.
extern "C" void QuietTerminalAgain(int) {
    const int savedErrno = errno;
    if (g_echoIsOff) tcsetattr(STDIN_FILENO, TCSANOW, &g_quietTerminal);
    errno = savedErrno;
}

struct PromptSignal {
    int number;
    void (*handler)(int);
    unsigned flags;
};

// The reading goes on after a stop (SA_RESTART), so no half-typed password is taken.
const PromptSignal PROMPT_SIGNALS[] = {
    {SIGINT, RestoreTerminalAndDie, SA_RESETHAND},  {SIGQUIT, RestoreTerminalAndDie, SA_RESETHAND},
    {SIGTERM, RestoreTerminalAndDie, SA_RESETHAND}, {SIGHUP, RestoreTerminalAndDie, SA_RESETHAND},
    {SIGTSTP, RestoreTerminalAndStop, SA_RESTART},  {SIGCONT, QuietTerminalAgain, SA_RESTART},
};
const size_t PROMPT_SIGNAL_COUNT = sizeof PROMPT_SIGNALS / sizeof PROMPT_SIGNALS[0];

// The signals above caught for as long as the object lives; one the tool was started with
// ignored stays ignored.
class CPromptSignals {
public:
    CPromptSignals() {
        for (size_t i = 0; i < PROMPT_SIGNAL_COUNT; ++i) {
            struct sigaction catcher = {};
            catcher.sa_handler = PROMPT_SIGNALS[i].handler;
            catcher.sa_flags = static_cast<int>(PROMPT_SIGNALS[i].flags);
            sigemptyset(&catcher.sa_mask);
            m_caught[i] = sigaction(PROMPT_SIGNALS[i].number, nullptr, &m_previous[i]) == 0 &&
                          m_previous[i].sa_handler != SIG_IGN &&
                          sigaction(PROMPT_SIGNALS[i].number, &catcher, nullptr) == 0;
        }
    }
    ~CPromptSignals() {
        for (size_t i = 0; i < PROMPT_SIGNAL_COUNT; ++i)
            if (m_caught[i]) sigaction(PROMPT_SIGNALS[i].number, &m_previous[i], nullptr);
    }
    CPromptSignals(const CPromptSignals&) = delete;
    CPromptSignals& operator=(const CPromptSignals&) = delete;

private:
    struct sigaction m_previous[PROMPT_SIGNAL_COUNT];
    bool m_caught[PROMPT_SIGNAL_COUNT] = {};
};

// Echo off for as long as the object lives, on a terminal only. However the tool ends
// meanwhile, by a return or by one of the ending signals, the terminal gets its echo back.
class CEchoOff {
public:
    CEchoOff() {
        if (!isatty(STDIN_FILENO) || tcgetattr(STDIN_FILENO, &g_savedTerminal) != 0) return;
        g_quietTerminal = g_savedTerminal;
        g_quietTerminal.c_lflag &= ~static_cast<tcflag_t>(ECHO);
        g_quietTerminal.c_lflag |= ECHONL;
        // Marked before the change: putting back a terminal that was not changed yet is harmless.
        g_echoIsOff = 1;
        m_active = tcsetattr(STDIN_FILENO, TCSAFLUSH, &g_quietTerminal) == 0;
        if (!m_active) g_echoIsOff = 0;
    }
    ~CEchoOff() {
        if (!m_active) return;
        // No handler may come between the two steps and leave the echo off.
        sigset_t promptSignals, before;
        sigemptyset(&promptSignals);
        for (const PromptSignal& s : PROMPT_SIGNALS) sigaddset(&promptSignals, s.number);
        sigprocmask(SIG_BLOCK, &promptSignals, &before);
        tcsetattr(STDIN_FILENO, TCSAFLUSH, &g_savedTerminal);
        g_echoIsOff = 0;
        sigprocmask(SIG_SETMASK, &before, nullptr);
    }
    CEchoOff(const CEchoOff&) = delete;
    CEchoOff& operator=(const CEchoOff&) = delete;

private:
    bool m_active = false;
};

}  // namespace

bool InputIsTerminal() { return isatty(STDIN_FILENO) == 1; }

InputLine ReadHiddenLine(const char* prompt, std::string& line) {
    const CPromptSignals signals;
    const CEchoOff echoOff;
    std::fputs(prompt, stderr);
    std::fflush(stderr);
    return ReadInputLine(line);
}
