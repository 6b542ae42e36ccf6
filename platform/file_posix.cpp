#include "platform/file.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "platform/at_path_posix.h"
#include "platform/faults.h"
#include "platform/fs.h"
#include "platform/os_error.h"
#include "platform/retry_posix.h"
#include "platform/times_posix.h"

namespace platform {

static_assert(sizeof(off_t) == 8, "file positions must be 64-bit");

namespace {

constexpr mode_t OWNER_ONLY = S_IRUSR | S_IWUSR;
constexpr int OWN_NAME_TRIES = 16;

// O_NONBLOCK: a pipe or a device in the way opens at once and is refused, never waited on.
int OpenFlags(OpenMode mode) {
    switch (mode) {
        case OpenMode::Read: return O_RDONLY | O_NONBLOCK;
        case OpenMode::Create: return O_WRONLY | O_CREAT | O_TRUNC | O_NONBLOCK;
        case OpenMode::Append: return O_WRONLY | O_CREAT | O_APPEND | O_NONBLOCK;
        case OpenMode::Update: return O_RDWR | O_NONBLOCK;
        case OpenMode::Held: return O_RDONLY | O_NONBLOCK;
        case OpenMode::Lock: return O_RDWR | O_CREAT | O_NOFOLLOW | O_NONBLOCK;
    }
    return O_RDONLY | O_NONBLOCK;
}

mode_t CreationMode(OpenMode mode) { return mode == OpenMode::Lock ? OWNER_ONLY : 0666; }

uint64_t Nanoseconds(const struct timespec& t) {
    return static_cast<uint64_t>(static_cast<int64_t>(t.tv_sec) * 1000000000 + t.tv_nsec);
}

}  // namespace

const bool WRITERS_KEEP_READERS_OUT = false;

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

namespace {

// Keeps a descriptor of a regular file, or of anything but a folder when others are
// allowed: a folder opens for reading here but is no file, as on Windows, and the files a
// job reads or rewrites are regular ones, never a pipe or a device. Reads and writes then
// wait for the system as usual. `flags`: those it was opened with.
int KeepFile(int fd, bool regularOnly, int flags) {
    if (fd < 0) return -1;
    struct stat info;
    int error = 0;
    if (::fstat(fd, &info) != 0) {
        error = errno;
    } else if (S_ISDIR(info.st_mode)) {
        error = EISDIR;
    } else if (regularOnly && !S_ISREG(info.st_mode)) {
        error = EINVAL;
    }
    if (error == 0) {
        if (::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK) == 0) return fd;
        error = errno;
    }
    ::close(fd);
    errno = error;
    return -1;
}

// What a program writes from scratch (a saved log) may go to a device or a pipe.
bool RegularOnly(OpenMode mode) { return mode != OpenMode::Create && mode != OpenMode::Append; }

// Whether the process's umask takes any of the owner's bits away, so a new owner-only file
// must be given them again. Read once (the program never sets its umask), from the system's
// record, since asking umask() itself sets it for every thread a moment.
bool UmaskTakesOwnerBits() {
    static const bool takes = [] {
        const int fd = ::open("/proc/self/status", O_RDONLY | O_CLOEXEC);
        if (fd < 0) return true;
        char text[4096];
        const ssize_t got = ::read(fd, text, sizeof text - 1);
        ::close(fd);
        if (got <= 0) return true;
        text[got] = '\0';
        const char* line = std::strstr(text, "\nUmask:");
        unsigned mask = 0;
        return line == nullptr || std::sscanf(line, "\nUmask: %o", &mask) != 1 || (mask & OWNER_ONLY) != 0;
    }();
    return takes;
}

}  // namespace

bool File::Open(const std::string& path, OpenMode mode) {
    Close();
    if (detail::Refused(faults::Op::Open)) return false;
    if (mode != OpenMode::Read && faults::HeldAgainstWrites(path)) {
        errno = EACCES;
        return false;
    }
    const int flags = OpenFlags(mode) | O_CLOEXEC;
    const detail::AtPath at(path);
    m_fd = KeepFile(
        detail::Retrying([&] { return at.Result(::openat(at.Folder(), at.Name(), flags, CreationMode(mode))); }),
        RegularOnly(mode), flags);
    return m_fd >= 0;
}

bool File::CreateNew(const std::string& path) {
    Close();
    if (detail::Refused(faults::Op::Open)) return false;
    // Made here and now, never through a link: a new regular file, which cannot block.
    const detail::AtPath at(path);
    m_fd = detail::Retrying([&] {
        return at.Result(::openat(at.Folder(), at.Name(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, OWNER_ONLY));
    });
    if (m_fd < 0) return false;
    // The process's umask may have taken bits away, never added any: owner-only either way,
    // but the owner must be able to read and write its file.
    if (!UmaskTakesOwnerBits() || ::fchmod(m_fd, OWNER_ONLY) == 0) return true;
    Close();
    return false;
}

bool File::CreateOwn(const std::string& folder, const std::string& kind, std::string& path) {
    for (int attempt = 0; attempt < OWN_NAME_TRIES; ++attempt) {
        path = JoinPath(folder, NewOwnName(kind));
        if (CreateNew(path)) return true;
        if (errno != EEXIST) break;
    }
    path.clear();
    return false;
}

FileIdentity File::Identity() {
    FileIdentity identity;
    struct stat info;
    if (m_fd < 0 || ::fstat(m_fd, &info) != 0) return identity;
    identity.valid = true;
    identity.volume = static_cast<uint64_t>(info.st_dev);
    identity.fileId = static_cast<uint64_t>(info.st_ino);
    identity.length = info.st_size;
    identity.lastWrite = Nanoseconds(info.st_mtim);
    identity.links = static_cast<uint64_t>(info.st_nlink);
    return identity;
}

bool File::IsAt(const std::string& path) { return m_fd >= 0 && Identity().SameFile(EntryIdentityOf(path)); }

FileIdentity File::IdentityAtOpenedPath(const std::string& path) { return IdentityOf(path); }

FileTimes File::Times() { return m_fd < 0 ? FileTimes() : detail::StatxTimes(m_fd, "", AT_EMPTY_PATH); }

bool File::IsPrivate() { return PrivateLength() >= 0; }

int64_t File::PrivateLength() {
    // The program never changes its user.
    static const uid_t user = ::geteuid();
    struct stat info;
    if (m_fd < 0 || ::fstat(m_fd, &info) != 0) return -1;
    const bool isPrivate = S_ISREG(info.st_mode) && info.st_uid == user && (info.st_mode & (S_IRWXG | S_IRWXO)) == 0;
    return isPrivate ? info.st_size : -1;
}


void File::Unlock() {
    if (m_fd >= 0) ::flock(m_fd, LOCK_UN);
}

LockAttempt File::TakeLock(bool wait) {
    if (detail::Refused(faults::Op::Lock) || m_fd < 0) return LockAttempt::Failed;
    if (detail::Retrying([&] { return ::flock(m_fd, LOCK_EX | (wait ? 0 : LOCK_NB)); }) == 0) return LockAttempt::Taken;
    return errno == EWOULDBLOCK ? LockAttempt::Busy : LockAttempt::Failed;
}

bool File::LockExclusive() { return TakeLock(true) == LockAttempt::Taken; }

LockAttempt File::TryLockExclusive() { return TakeLock(false); }

bool File::IsOpen() const { return m_fd >= 0; }

int64_t File::ReadSome(void* buffer, size_t n) {
    return detail::Retrying([&] { return ::read(m_fd, buffer, n); });
}

int64_t File::WriteSome(const void* buffer, size_t n) {
    return detail::Retrying([&] { return ::write(m_fd, buffer, n); });
}

int64_t File::ReadSomeAt(void* buffer, size_t n, int64_t offset) {
    return detail::Retrying([&] { return ::pread(m_fd, buffer, n, static_cast<off_t>(offset)); });
}

int64_t File::WriteSomeAt(const void* buffer, size_t n, int64_t offset) {
    return detail::Retrying([&] { return ::pwrite(m_fd, buffer, n, static_cast<off_t>(offset)); });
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

void File::StartWriting(int64_t offset, int64_t length) {
    if (m_fd >= 0 && offset >= 0 && length > 0)
        ::sync_file_range(m_fd, static_cast<off_t>(offset), static_cast<off_t>(length), SYNC_FILE_RANGE_WRITE);
}

bool File::Close() {
    if (m_fd < 0) return true;
    const int fd = m_fd;
    m_fd = -1;
    // Linux releases the descriptor even when close reports EINTR; never retry.
    return ::close(fd) == 0;
}

}  // namespace platform
