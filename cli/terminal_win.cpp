#include <windows.h>

#include "cli/console.h"
#include "cli/terminal.h"

namespace {

// Echo off for as long as the object lives, on a console only.
class CEchoOff {
public:
    CEchoOff() : m_input(GetStdHandle(STD_INPUT_HANDLE)) {
        m_active = m_input != INVALID_HANDLE_VALUE && GetConsoleMode(m_input, &m_saved) &&
                   SetConsoleMode(m_input, m_saved & ~static_cast<DWORD>(ENABLE_ECHO_INPUT));
    }
    ~CEchoOff() {
        if (!m_active) return;
        SetConsoleMode(m_input, m_saved);
        // The Enter key was not echoed either.
        DWORD written = 0;
        WriteConsoleW(GetStdHandle(STD_ERROR_HANDLE), L"\r\n", 2, &written, nullptr);
    }
    CEchoOff(const CEchoOff&) = delete;
    CEchoOff& operator=(const CEchoOff&) = delete;

private:
    HANDLE m_input;
    DWORD m_saved = 0;
    bool m_active = false;
};

}  // namespace

bool ReadHiddenLine(std::string& line) {
    CEchoOff echoOff;
    return ReadInputLine(line);
}
