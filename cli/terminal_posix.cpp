#include <termios.h>
#include <unistd.h>

#include <cstdio>

#include "cli/terminal.h"
#include "cli/line_input.h"

namespace {

// Echo off for as long as the object lives, on a terminal only.
class CEchoOff {
public:
    CEchoOff() {
        m_active = isatty(STDIN_FILENO) && tcgetattr(STDIN_FILENO, &m_saved) == 0;
        if (!m_active) return;
        termios quiet = m_saved;
        quiet.c_lflag &= ~static_cast<tcflag_t>(ECHO);
        quiet.c_lflag |= ECHONL;
        m_active = tcsetattr(STDIN_FILENO, TCSAFLUSH, &quiet) == 0;
    }
    ~CEchoOff() {
        if (m_active) tcsetattr(STDIN_FILENO, TCSAFLUSH, &m_saved);
    }
    CEchoOff(const CEchoOff&) = delete;
    CEchoOff& operator=(const CEchoOff&) = delete;

private:
    termios m_saved{};
    bool m_active = false;
};

}  // namespace

bool ReadHiddenLine(std::string& line) {
    CEchoOff echoOff;
    return ReadStdinLine(line);
}
