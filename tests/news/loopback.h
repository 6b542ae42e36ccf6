#pragma once
// What the loopback server (loopback_server.py) tells a Windows test, and small helpers.
#include <windows.h>

#include <cstdlib>
#include <fstream>
#include <string>

namespace loopback {

inline std::string Env(const char* name) {
    const char* value = std::getenv(name);
    return value != nullptr ? value : "";
}

// A path of this machine's file system as Windows programs under Wine see it.
inline std::string WindowsPath(const std::string& unixPath) {
    std::string path = "Z:" + unixPath;
    for (char& c : path) {
        if (c == '/') c = '\\';
    }
    return path;
}

inline std::string Root() { return WindowsPath(Env("NEWS_TEST_ROOT")); }
inline std::string NewsFile() { return Root() + "\\tools\\news.txt"; }
inline std::string Url(const std::string& path) { return "http://127.0.0.1:" + Env("NEWS_TEST_PORT") + path; }
inline std::string ClosedUrl(const std::string& path) {
    return "http://127.0.0.1:" + Env("NEWS_TEST_CLOSED_PORT") + path;
}

inline void Serve(const std::string& path, const std::string& body) {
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
    for (int i = 0; i < 200; ++i) {
        if (GetFileAttributesA((Root() + "\\server-stopped").c_str()) != INVALID_FILE_ATTRIBUTES) return true;
        Sleep(25);
    }
    return false;
}

// Standard output of a command line run to its end (for instance "reg query ...").
inline std::string RunAndRead(std::string commandLine) {
    SECURITY_ATTRIBUTES inherit = {sizeof(inherit), nullptr, TRUE};
    HANDLE readEnd = nullptr;
    HANDLE writeEnd = nullptr;
    if (!CreatePipe(&readEnd, &writeEnd, &inherit, 0)) return "";
    SetHandleInformation(readEnd, HANDLE_FLAG_INHERIT, 0);
    STARTUPINFOA startup = {};
    startup.cb = sizeof(startup);
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdOutput = writeEnd;
    startup.hStdError = writeEnd;
    startup.hStdInput = GetStdHandle(STD_INPUT_HANDLE);
    PROCESS_INFORMATION process = {};
    std::string output;
    if (CreateProcessA(nullptr, &commandLine[0], nullptr, nullptr, TRUE, CREATE_NO_WINDOW, nullptr, nullptr, &startup,
                       &process)) {
        CloseHandle(writeEnd);
        writeEnd = nullptr;
        char buffer[512];
        DWORD got = 0;
        while (ReadFile(readEnd, buffer, sizeof(buffer), &got, nullptr) && got > 0) output.append(buffer, got);
        WaitForSingleObject(process.hProcess, INFINITE);
        CloseHandle(process.hProcess);
        CloseHandle(process.hThread);
    }
    if (writeEnd != nullptr) CloseHandle(writeEnd);
    CloseHandle(readEnd);
    return output;
}

}  // namespace loopback
