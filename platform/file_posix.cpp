#include "platform/file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "platform/faults.h"
#include "platform/os_error.h"
#include "platform/retry_posix.h"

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
    if (mode != OpenMode::Read && faults::HeldAgainstWrites(path)) {
        errno = EACCES;
        return false;
    }
    const int fd = detail::Retrying([&] { return ::open(path.c_str(), OpenFlags(mode) | O_CLOEXEC, 0666); });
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

int64_t File::ReadSome(void* buffer, size_t n) {
    return detail::Retrying([&] { return ::read(m_fd, buffer, n); });
}

int64_t File::WriteSome(const void* buffer, size_t n) {
    return detail::Retrying([&] { return ::write(m_fd, buffer, n); });
}

bool File::SeekTo(int64_t offset) { return ::lseek(m_fd, static_cast<off_t>(offset), SEEK_SET) >= 0; }

bool File::SeekEnd() { return ::lseek(m_fd, 0, SEEK_END) >= 0; }

int64_t File::Tell() { return ::lseek(m_fd, 0, SEEK_CUR); }

int64_t File::Size() {
    struct stat info;
    if (::fstat(m_fd, &info) != 0) return -1;
    return info.st_size;
}

bool File::TruncateTo(int64_t length) {
    return detail::Retrying([&] { return ::ftruncate(m_fd, static_cast<off_t>(length)); }) == 0;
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
