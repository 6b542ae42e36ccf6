#include <signal.h>
#include <termios.h>
#include <unistd.h>

#include <cstddef>
#include <cstdio>

#include "cli/terminal.h"
#include "cli/line_input.h"

namespace {

// A signal handler may touch nothing but these: the terminal as it was, and whether the
// echo is off now.
termios g_savedTerminal;
volatile sig_atomic_t g_echoIsOff = 0;

// The signals that end the tool while it waits for the password (Ctrl-C, Ctrl-\, kill, a
// closed terminal).
const int ENDING_SIGNALS[] = {SIGINT, SIGQUIT, SIGTERM, SIGHUP};
const size_t ENDING_SIGNAL_COUNT = sizeof ENDING_SIGNALS / sizeof ENDING_SIGNALS[0];

// Gives the terminal back its echo, then dies of the signal as if nothing had caught it:
// the handler is reset on entry and the signal stays blocked until it returns.
extern "C" void RestoreTerminalAndDie(int signalNumber) {
    if (g_echoIsOff) {
        tcsetattr(STDIN_FILENO, TCSANOW, &g_savedTerminal);
        // The prompt's line was never ended.
        const ssize_t ignored = write(STDERR_FILENO, "\n", 1);
        (void)ignored;
    }
    raise(signalNumber);
}

// The ending signals caught for as long as the object lives; one the tool was started
// with ignored stays ignored.
class CEndingSignals {
public:
    CEndingSignals() {
        for (size_t i = 0; i < ENDING_SIGNAL_COUNT; ++i) {
            struct sigaction catcher = {};
            catcher.sa_handler = RestoreTerminalAndDie;
            catcher.sa_flags = SA_RESETHAND;
            sigemptyset(&catcher.sa_mask);
            m_caught[i] = sigaction(ENDING_SIGNALS[i], nullptr, &m_previous[i]) == 0 &&
                          m_previous[i].sa_handler != SIG_IGN &&
                          sigaction(ENDING_SIGNALS[i], &catcher, nullptr) == 0;
        }
    }
    ~CEndingSignals() {
        for (size_t i = 0; i < ENDING_SIGNAL_COUNT; ++i)
            if (m_caught[i]) sigaction(ENDING_SIGNALS[i], &m_previous[i], nullptr);
    }
    CEndingSignals(const CEndingSignals&) = delete;
    CEndingSignals& operator=(const CEndingSignals&) = delete;

private:
    struct sigaction m_previous[ENDING_SIGNAL_COUNT];
    bool m_caught[ENDING_SIGNAL_COUNT] = {};
};

// Echo off for as long as the object lives, on a terminal only. However the tool ends
// meanwhile, by a return or by one of the ending signals, the terminal gets its echo back.
class CEchoOff {
public:
    CEchoOff() {
        if (!isatty(STDIN_FILENO) || tcgetattr(STDIN_FILENO, &g_savedTerminal) != 0) return;
        termios quiet = g_savedTerminal;
        quiet.c_lflag &= ~static_cast<tcflag_t>(ECHO);
        quiet.c_lflag |= ECHONL;
        // Marked before the change: putting back a terminal that was not changed yet is harmless.
        g_echoIsOff = 1;
        m_active = tcsetattr(STDIN_FILENO, TCSAFLUSH, &quiet) == 0;
        if (!m_active) g_echoIsOff = 0;
    }
    ~CEchoOff() {
        if (!m_active) return;
        tcsetattr(STDIN_FILENO, TCSAFLUSH, &g_savedTerminal);
        g_echoIsOff = 0;
    }
    CEchoOff(const CEchoOff&) = delete;
    CEchoOff& operator=(const CEchoOff&) = delete;

private:
    bool m_active = false;
};

}  // namespace

bool ReadHiddenLine(const char* prompt, std::string& line) {
    const CEndingSignals signals;
    const CEchoOff echoOff;
    std::fputs(prompt, stderr);
    std::fflush(stderr);
    return ReadStdinLine(line);
}
