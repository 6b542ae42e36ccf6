/*
 * Builds the addresses and paths through which a test reaches a local HTTP server, from values
 * found in the environment. Test and server also talk through files under one root directory: a
 * test writes them with Serve and reads them with ReadAll, while StopServer writes one file and
 * polls for another. Run and RunAndRead start other programs and collect what they print.
 */
#pragma once
// What the loopback server (loopback_server.py) tells a Windows test, and small helpers.
#include <windows.h>

#include <cstdlib>
#include <fstream>
#include <string>

#include "tests/support/wine_path.h"

namespace loopback {

inline std::string Env(const char* name) {
    const char* value = std::getenv(name);
    return value != nullptr ? value : "";
}

inline std::string Root() { return WindowsPath(Env("NEWS_TEST_ROOT")); }
inline std::string NewsFile() { return Root() + "\\tools\\news.txt"; }
inline std::string Url(const std::string& path) { return "http://127.0.0.1:" + Env("NEWS_TEST_PORT") + path; }
inline std::string ClosedUrl(const std::string& path) {
    return "http://127.0.0.1:" + Env("NEWS_TEST_CLOSED_PORT") + path;
}

inline void Serve(const std::string& path, const std::string& body) {
    // Binary mode keeps code page bytes and line ends exactly as the test gave them.
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << body;
}

inline std::string ReadAll(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Stops the server and waits until it no longer listens.
inline bool StopServer() {
    Serve(Root() + "\\stop-server", "");
    // 200 polls of 25 ms give the server about five seconds before the answer is false.
    for (int i = 0; i < 200; ++i) {
        if (GetFileAttributesA((Root() + "\\server-stopped").c_str()) != INVALID_FILE_ATTRIBUTES) return true;
        Sleep(25);
    }
    return false;
}

// Runs a command line to its end (for instance "reg query ..."): its exit code, and its
// standard output and error in output. -1 when it cannot be started.
inline int Run(std::string commandLine, std::string& output) {
    output.clear();
    SECURITY_ATTRIBUTES inherit = {sizeof(inherit), nullptr, TRUE};
    HANDLE readEnd = nullptr;
    HANDLE writeEnd = nullptr;
    if (!CreatePipe(&readEnd, &writeEnd, &inherit, 0)) return -1;
    SetHandleInformation(readEnd, HANDLE_FLAG_INHERIT, 0);
    STARTUPINFOA startup = {};
    startup.cb = sizeof(startup);
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdOutput = writeEnd;
    startup.hStdError = writeEnd;
    startup.hStdInput = GetStdHandle(STD_INPUT_HANDLE);
    PROCESS_INFORMATION process = {};
    DWORD exitCode = static_cast<DWORD>(-1);
    const bool started = CreateProcessA(nullptr, &commandLine[0], nullptr, nullptr, TRUE, CREATE_NO_WINDOW, nullptr,
                                        nullptr, &startup, &process) != FALSE;
    // The parent's copy of the write end must go before the read loop, or ReadFile would wait
    // forever for the pipe to end.
    CloseHandle(writeEnd);
    if (started) {
        char buffer[512];
        DWORD got = 0;
        while (ReadFile(readEnd, buffer, sizeof(buffer), &got, nullptr) && got > 0) output.append(buffer, got);
        // Waiting comes after the pipe is drained, since a child blocked on a full pipe would
        // never exit.
        WaitForSingleObject(process.hProcess, INFINITE);
        GetExitCodeProcess(process.hProcess, &exitCode);
        CloseHandle(process.hProcess);
        CloseHandle(process.hThread);
    }
    CloseHandle(readEnd);
    return static_cast<int>(exitCode);
}

// Drops the exit code, so a command that cannot be started gives "" just like one that prints
// nothing.
inline std::string RunAndRead(const std::string& commandLine) {
    std::string output;
    Run(commandLine, output);
    return output;
}

}  // namespace loopback
