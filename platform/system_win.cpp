/*
 * Answers the same questions through Win32 calls. The detail setters write the calling thread's
 * last-error value, which LastErrorCode reads back, so it must be fetched on the same thread
 * before another call replaces it. Text from the system arrives as UTF-16 and leaves through
 * FromWide as UTF-8.
 */
#include "platform/system.h"

#include <windows.h>

#include <cstdio>
#include <vector>

#include "platform/os_error.h"
#include "platform/wide_win.h"

namespace platform {

namespace detail {

void SetIoError() { SetLastError(ERROR_IO_DEVICE); }
void SetNoSpaceError() { SetLastError(ERROR_DISK_FULL); }
void SetInvalidArgumentError() { SetLastError(ERROR_INVALID_PARAMETER); }

}  // namespace detail

uint64_t AvailablePhysicalMemory() {
    MEMORYSTATUSEX status;
    // The call fails unless the structure's size is filled in first; a failure is reported as 0
    // bytes.
    status.dwLength = sizeof status;
    return GlobalMemoryStatusEx(&status) ? status.ullAvailPhys : 0;
}

unsigned UsableCpuCount() {
    DWORD_PTR process = 0;
    DWORD_PTR system = 0;
    if (!GetProcessAffinityMask(GetCurrentProcess(), &process, &system)) return 1;
    unsigned count = 0;
    // Each step clears the lowest set bit, so the mask 1011 in binary takes three steps and counts
    // 3.
    for (; process != 0; process &= process - 1) ++count;
    return count > 0 ? count : 1;
}

std::string LocalTimeStamp() {
    SYSTEMTIME now;
    GetLocalTime(&now);
    char text[32] = {};
    std::snprintf(text, sizeof text, "%04u%02u%02u%02u%02u%02u", now.wYear, now.wMonth, now.wDay, now.wHour,
                  now.wMinute, now.wSecond);
    return text;
}

std::string ProgramPath() {
    std::vector<wchar_t> buffer(MAX_PATH);
    for (;;) {
        const DWORD length = GetModuleFileNameW(nullptr, buffer.data(), static_cast<DWORD>(buffer.size()));
        if (length == 0) return std::string();
        // A full buffer may hold a cut path.
        if (length < buffer.size()) return FromWide(std::wstring(buffer.data(), length));
        buffer.resize(buffer.size() * 2);
    }
}

unsigned LastErrorCode() { return GetLastError(); }

std::string ErrorText(unsigned code) {
    wchar_t* message = nullptr;
    // With ALLOCATE_BUFFER the system allocates the text and stores its address through the
    // pointer argument, hence the cast. The block is released with LocalFree once the text is
    // copied.
    const DWORD length = FormatMessageW(
        FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr, code, 0,
        reinterpret_cast<wchar_t*>(&message), 0, nullptr);
    if (length == 0 || message == nullptr) return std::string();
    std::string text = FromWide(std::wstring(message, length));
    LocalFree(message);
    while (!text.empty() && (text.back() == '\r' || text.back() == '\n')) text.pop_back();
    return text;
}

}  // namespace platform
