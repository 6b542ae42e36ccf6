#pragma once
// Windows only: a handle of our own on a file, with the sharing it allows others, as
// another program holding the file would have it.
#include <windows.h>

#include <string>

#include "platform/wide_win.h"

class CHeldFile {
public:
    CHeldFile(const std::string& path, DWORD share)
        : m_handle(CreateFileW(platform::FileSystemPath(path).c_str(), GENERIC_READ | GENERIC_WRITE, share, nullptr, OPEN_EXISTING,
                               FILE_ATTRIBUTE_NORMAL, nullptr)) {}
    ~CHeldFile() {
        if (IsHeld()) CloseHandle(m_handle);
    }
    CHeldFile(const CHeldFile&) = delete;
    CHeldFile& operator=(const CHeldFile&) = delete;
    bool IsHeld() const { return m_handle != INVALID_HANDLE_VALUE; }

private:
    HANDLE m_handle;
};
