#include "platform/file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "platform/faults.h"
#include "platform/os_error.h"

namespace platform {

static_assert(sizeof(off_t) == 8, "file positions must be 64-bit");

namespace {

int OpenFlags(OpenMode mode) {
    switch (mode) {
        case OpenMode::Read: return O_RDONLY;
        case OpenMode::Create: return O_WRONLY | O_CREAT | O_TRUNC;
        case OpenMode::Append: return O_WRONLY | O_CREAT | O_APPEND;
        case OpenMode::Update: return O_RDWR;
    }
    return O_RDONLY;
}

// One read or write of the system, retried when a signal interrupts it.
template <typename Call>
ssize_t Retrying(Call call) {
    ssize_t result;
    do {
        result = call();
    } while (result < 0 && errno == EINTR);
    return result;
}

}  // namespace

File::~File() { Close(); }

File::File(File&& other) noexcept : m_fd(other.m_fd) { other.m_fd = -1; }

File& File::operator=(File&& other) noexcept {
    if (this != &other) {
        Close();
        m_fd = other.m_fd;
        other.m_fd = -1;
    }
    return *this;
}

bool File::Open(const std::string& path, OpenMode mode) {
    Close();
    if (detail::Refused(faults::Op::Open)) return false;
    int fd;
    do {
        fd = ::open(path.c_str(), OpenFlags(mode) | O_CLOEXEC, 0666);
    } while (fd < 0 && errno == EINTR);
    if (fd < 0) return false;
    // A folder opens for reading here but is no file, as on Windows.
    struct stat info;
    int error = 0;
    if (::fstat(fd, &info) != 0) {
        error = errno;
    } else if (S_ISDIR(info.st_mode)) {
        error = EISDIR;
    }
    if (error != 0) {
        ::close(fd);
        errno = error;
        return false;
    }
    m_fd = fd;
    return true;
}

bool File::IsOpen() const { return m_fd >= 0; }

int64_t File::Read(void* buffer, size_t n) {
    const faults::Kind fault = faults::Check(faults::Op::Read);
    if (fault == faults::Kind::Fail) {
        detail::SetIoError();
        return -1;
    }
    if (fault == faults::Kind::Short) n /= 2;
    auto* bytes = static_cast<char*>(buffer);
    size_t done = 0;
    while (done < n) {
        const ssize_t got = Retrying([&] { return ::read(m_fd, bytes + done, n - done); });
        if (got < 0) return -1;
        if (got == 0) break;
        done += static_cast<size_t>(got);
    }
    return static_cast<int64_t>(done);
}

bool File::Write(const void* buffer, size_t n) {
    const faults::Kind fault = faults::Check(faults::Op::Write);
    if (fault == faults::Kind::Fail) {
        detail::SetIoError();
        return false;
    }
    const size_t wanted = fault == faults::Kind::Short ? n / 2 : n;
    const auto* bytes = static_cast<const char*>(buffer);
    size_t done = 0;
    while (done < wanted) {
        const ssize_t put = Retrying([&] { return ::write(m_fd, bytes + done, wanted - done); });
        if (put < 0) return false;
        if (put == 0) {
            detail::SetNoSpaceError();
            return false;
        }
        done += static_cast<size_t>(put);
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
    return ::lseek(m_fd, static_cast<off_t>(offset), SEEK_SET) >= 0;
}

bool File::SeekEnd() { return ::lseek(m_fd, 0, SEEK_END) >= 0; }

int64_t File::Tell() { return ::lseek(m_fd, 0, SEEK_CUR); }

int64_t File::Size() {
    struct stat info;
    if (::fstat(m_fd, &info) != 0) return -1;
    return info.st_size;
}

bool File::Truncate(int64_t length) {
    if (length < 0) {
        detail::SetInvalidArgumentError();
        return false;
    }
    return Retrying([&] { return static_cast<ssize_t>(::ftruncate(m_fd, static_cast<off_t>(length))); }) == 0;
}

bool File::Flush() {
    if (detail::Refused(faults::Op::Flush)) return false;
    // Data and length are what a reader needs; the times are written back by the jobs anyway.
    return ::fdatasync(m_fd) == 0;
}

bool File::Close() {
    if (m_fd < 0) return true;
    const int fd = m_fd;
    m_fd = -1;
    // Linux releases the descriptor even when close reports EINTR; never retry.
    return ::close(fd) == 0;
}

}  // namespace platform
