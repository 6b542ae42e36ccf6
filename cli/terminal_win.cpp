#include <windows.h>

#include <cstdio>

#include "cli/console.h"
#include "cli/terminal.h"

namespace {

// The console's mode belongs to the console, not to the process: a Ctrl-C or a closed window
// that ends the tool at the prompt would leave the echo off for the shell after it.
HANDLE g_promptInput = INVALID_HANDLE_VALUE;
DWORD g_promptSavedMode = 0;

BOOL WINAPI RestoreEchoOnControl(DWORD) {
    SetConsoleMode(g_promptInput, g_promptSavedMode);
    return FALSE;  // the default handler still ends the process
}

// Echo off for as long as the object lives, on a console only.
class CEchoOff {
public:
    CEchoOff() : m_input(GetStdHandle(STD_INPUT_HANDLE)) {
        m_active = m_input != INVALID_HANDLE_VALUE && GetConsoleMode(m_input, &m_saved);
        if (!m_active) return;
        g_promptInput = m_input;
        g_promptSavedMode = m_saved;
        SetConsoleCtrlHandler(RestoreEchoOnControl, TRUE);
        SetConsoleMode(m_input, m_saved & ~static_cast<DWORD>(ENABLE_ECHO_INPUT));
    }
    ~CEchoOff() {
        if (!m_active) return;
        SetConsoleMode(m_input, m_saved);
        SetConsoleCtrlHandler(RestoreEchoOnControl, FALSE);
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

bool InputIsTerminal() {
    DWORD mode = 0;
    return GetConsoleMode(GetStdHandle(STD_INPUT_HANDLE), &mode) != 0;
}

InputLine ReadHiddenLine(const char* prompt, std::string& line) {
    CEchoOff echoOff;
    PutText(stderr, prompt);
    std::fflush(stderr);
    return ReadInputLine(line);
}
