#include "platform/file.h"

#include <windows.h>

#include "platform/faults.h"
#include "platform/os_error.h"

namespace platform {

namespace {

// ReadFile and WriteFile take a DWORD count; larger stretches go in pieces.
constexpr size_t MAX_PIECE = 1u << 30;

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
    m_handle = CreateFileA(path.c_str(), p.access, p.share, nullptr, p.disposition, FILE_ATTRIBUTE_NORMAL, nullptr);
    m_append = mode == OpenMode::Append;
    return m_handle != INVALID_HANDLE_VALUE;
}

bool File::IsOpen() const { return m_handle != INVALID_HANDLE_VALUE; }

int64_t File::Read(void* buffer, size_t n) {
    const faults::Kind fault = faults::Check(faults::Op::Read);
    if (fault == faults::Kind::Fail) {
        detail::SetIoError();
        return -1;
    }
    if (!Usable(m_handle)) return -1;
    if (fault == faults::Kind::Short) n /= 2;
    auto* bytes = static_cast<char*>(buffer);
    size_t done = 0;
    while (done < n) {
        DWORD got = 0;
        const DWORD piece = static_cast<DWORD>(n - done < MAX_PIECE ? n - done : MAX_PIECE);
        if (!ReadFile(m_handle, bytes + done, piece, &got, nullptr)) return -1;
        if (got == 0) break;
        done += got;
    }
    return static_cast<int64_t>(done);
}

bool File::Write(const void* buffer, size_t n) {
    const faults::Kind fault = faults::Check(faults::Op::Write);
    if (fault == faults::Kind::Fail) {
        detail::SetIoError();
        return false;
    }
    if (!Usable(m_handle)) return false;
    if (m_append && !SeekEnd()) return false;
    const size_t wanted = fault == faults::Kind::Short ? n / 2 : n;
    const auto* bytes = static_cast<const char*>(buffer);
    size_t done = 0;
    while (done < wanted) {
        DWORD put = 0;
        const DWORD piece = static_cast<DWORD>(wanted - done < MAX_PIECE ? wanted - done : MAX_PIECE);
        if (!WriteFile(m_handle, bytes + done, piece, &put, nullptr)) return false;
        if (put == 0) {
            detail::SetNoSpaceError();
            return false;
        }
        done += put;
    }
    if (done < n) {
        detail::SetNoSpaceError();
        return false;
    }
    return true;
}

bool File::Seek(int64_t offset) {
    if (offset < 0) {
        detail::SetInvalidArgumentError();
        return false;
    }
    return MovePointer(m_handle, offset, FILE_BEGIN, nullptr);
}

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

bool File::Truncate(int64_t length) {
    if (length < 0) {
        detail::SetInvalidArgumentError();
        return false;
    }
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
