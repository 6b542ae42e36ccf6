#include "platform/file.h"

#include <windows.h>

#include "platform/faults.h"
#include "platform/os_error.h"
#include "platform/wide_win.h"

namespace platform {

namespace {

// ReadFile and WriteFile take a DWORD count; larger stretches go in pieces.
constexpr size_t MAX_PIECE = 1u << 30;

DWORD Piece(size_t n) { return static_cast<DWORD>(n < MAX_PIECE ? n : MAX_PIECE); }

struct OpenParameters {
    DWORD access;
    DWORD share;
    DWORD disposition;
};

OpenParameters ParametersFor(OpenMode mode) {
    switch (mode) {
        case OpenMode::Read: return {GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, OPEN_EXISTING};
        case OpenMode::Create: return {GENERIC_WRITE, FILE_SHARE_READ, CREATE_ALWAYS};
        case OpenMode::Append: return {GENERIC_WRITE, FILE_SHARE_READ, OPEN_ALWAYS};
        case OpenMode::Update: return {GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ, OPEN_EXISTING};
    }
    return {GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, OPEN_EXISTING};
}

// INVALID_HANDLE_VALUE doubles as the current process's pseudo handle; never pass it on.
bool Usable(HANDLE handle) {
    if (handle != INVALID_HANDLE_VALUE) return true;
    SetLastError(ERROR_INVALID_HANDLE);
    return false;
}

bool MovePointer(HANDLE handle, int64_t distance, DWORD method, int64_t* position) {
    if (!Usable(handle)) return false;
    LARGE_INTEGER move;
    LARGE_INTEGER result;
    move.QuadPart = distance;
    if (!SetFilePointerEx(handle, move, &result, method)) return false;
    if (position != nullptr) *position = result.QuadPart;
    return true;
}

}  // namespace

File::~File() { Close(); }

File::File(File&& other) noexcept : m_handle(other.m_handle), m_append(other.m_append) {
    other.m_handle = INVALID_HANDLE_VALUE;
}

File& File::operator=(File&& other) noexcept {
    if (this != &other) {
        Close();
        m_handle = other.m_handle;
        m_append = other.m_append;
        other.m_handle = INVALID_HANDLE_VALUE;
    }
    return *this;
}

bool File::Open(const std::string& path, OpenMode mode) {
    Close();
    if (detail::Refused(faults::Op::Open)) return false;
    const OpenParameters p = ParametersFor(mode);
    m_handle = CreateFileW(FileSystemPath(path).c_str(), p.access, p.share, nullptr, p.disposition, FILE_ATTRIBUTE_NORMAL, nullptr);
    m_append = mode == OpenMode::Append;
    return m_handle != INVALID_HANDLE_VALUE;
}

bool File::IsOpen() const { return m_handle != INVALID_HANDLE_VALUE; }

int64_t File::ReadSome(void* buffer, size_t n) {
    if (!Usable(m_handle)) return -1;
    DWORD got = 0;
    if (!ReadFile(m_handle, buffer, Piece(n), &got, nullptr)) return -1;
    return got;
}

int64_t File::WriteSome(const void* buffer, size_t n) {
    if (!Usable(m_handle)) return -1;
    if (m_append && !SeekEnd()) return -1;
    DWORD put = 0;
    if (!WriteFile(m_handle, buffer, Piece(n), &put, nullptr)) return -1;
    return put;
}

bool File::SeekTo(int64_t offset) { return MovePointer(m_handle, offset, FILE_BEGIN, nullptr); }

bool File::SeekEnd() { return MovePointer(m_handle, 0, FILE_END, nullptr); }

int64_t File::Tell() {
    int64_t position = -1;
    return MovePointer(m_handle, 0, FILE_CURRENT, &position) ? position : -1;
}

int64_t File::Size() {
    LARGE_INTEGER size;
    if (!Usable(m_handle)) return -1;
    return GetFileSizeEx(m_handle, &size) ? size.QuadPart : -1;
}

bool File::TruncateTo(int64_t length) {
    int64_t position = -1;
    if (!MovePointer(m_handle, 0, FILE_CURRENT, &position)) return false;
    if (!MovePointer(m_handle, length, FILE_BEGIN, nullptr)) return false;
    const bool truncated = SetEndOfFile(m_handle) != 0;
    const DWORD error = GetLastError();
    const bool restored = MovePointer(m_handle, position, FILE_BEGIN, nullptr);
    if (!truncated) SetLastError(error);
    return truncated && restored;
}

bool File::Flush() {
    if (detail::Refused(faults::Op::Flush)) return false;
    if (!Usable(m_handle)) return false;
    return FlushFileBuffers(m_handle) != 0;
}

bool File::Close() {
    if (m_handle == INVALID_HANDLE_VALUE) return true;
    HANDLE handle = m_handle;
    m_handle = INVALID_HANDLE_VALUE;
    return CloseHandle(handle) != 0;
}

}  // namespace platform
