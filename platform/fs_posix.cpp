#include "platform/fs.h"

#include <fcntl.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "platform/at_path_posix.h"
#include "platform/entry_posix.h"
#include "platform/faults.h"
#include "platform/held_folder.h"
#include "platform/os_error.h"
#include "platform/retry_posix.h"
#include "platform/times_posix.h"

namespace platform {

const char PATH_SEPARATOR = '/';

namespace {

constexpr mode_t ANY_WRITE = S_IWUSR | S_IWGRP | S_IWOTH;
constexpr size_t COPY_CHUNK = 1 << 20;
constexpr int64_t NS_PER_SECOND = 1000000000;

bool Stat(const std::string& path, struct stat& info) {
    const detail::AtPath at(path);
    return at.Result(::fstatat(at.Folder(), at.Name(), &info, 0)) == 0;
}

// A final link looked at itself.
bool LinkStat(const std::string& path, struct stat& info) {
    const detail::AtPath at(path);
    return at.Result(::fstatat(at.Folder(), at.Name(), &info, AT_SYMLINK_NOFOLLOW)) == 0;
}

// A descriptor that closes itself, keeping the error code of whatever failed before.
class Descriptor {
public:
    explicit Descriptor(int fd) : m_fd(fd) {}
    ~Descriptor() {
        if (m_fd < 0) return;
        const int saved = errno;
        ::close(m_fd);
        errno = saved;
    }
    Descriptor(const Descriptor&) = delete;
    Descriptor& operator=(const Descriptor&) = delete;

    int Get() const { return m_fd; }
    bool Close() {
        const int fd = m_fd;
        m_fd = -1;
        return ::close(fd) == 0;
    }

private:
    int m_fd;
};

bool WriteAll(int fd, const char* bytes, size_t n) {
    while (n > 0) {
        const ssize_t put = detail::Retrying([&] { return ::write(fd, bytes, n); });
        if (put <= 0) {
            if (put == 0) detail::SetNoSpaceError();
            return false;
        }
        bytes += put;
        n -= static_cast<size_t>(put);
    }
    return true;
}

bool CopyContents(int from, int to) {
    std::vector<char> buffer(COPY_CHUNK);
    for (;;) {
        const ssize_t got = detail::Retrying([&] { return ::read(from, buffer.data(), buffer.size()); });
        if (got < 0) return false;
        if (got == 0) return true;
        if (!WriteAll(to, buffer.data(), static_cast<size_t>(got))) return false;
    }
}

std::string FolderOf(const std::string& path) {
    const size_t slash = LastSeparator(path);
    if (slash == std::string::npos) return ".";
    if (slash == 0) return "/";
    return path.substr(0, slash);
}

// Makes a finished rename survive a crash. Some file systems cannot sync a
// folder; the rename itself has happened either way, so this is best effort.
void SyncFolder(const std::string& folder) {
    if (faults::Check(faults::Op::FolderFlush) == faults::Kind::Fail) return;
    const int saved = errno;
    Descriptor dir(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (dir.Get() >= 0) ::fsync(dir.Get());
    errno = saved;
}

}  // namespace

const bool RENAMES_WAIT_FOR_FOLDER_FLUSH = true;

void FlushFolder(const std::string& folder) { SyncFolder(folder); }

std::string FolderOfEntry(const std::string& path) { return FolderOf(path); }

namespace {

bool SetMode(const std::string& path, mode_t (*change)(mode_t)) {
    if (detail::Refused(faults::Op::SetAttributes)) return false;
    struct stat info;
    if (!Stat(path, info)) return false;
    // Never through a final link: a name swapped for one since it was checked is refused.
    const detail::AtPath at(path);
    return at.Result(::fchmodat(at.Folder(), at.Name(), change(info.st_mode & 07777), AT_SYMLINK_NOFOLLOW)) == 0;
}

struct timespec Timespec(uint64_t ns) {
    struct timespec t;
    if (ns == 0) {
        t.tv_sec = 0;
        t.tv_nsec = UTIME_OMIT;
        return t;
    }
    const int64_t count = static_cast<int64_t>(ns);
    int64_t seconds = count / NS_PER_SECOND;
    int64_t rest = count % NS_PER_SECOND;
    if (rest < 0) {
        rest += NS_PER_SECOND;
        --seconds;
    }
    t.tv_sec = static_cast<time_t>(seconds);
    t.tv_nsec = static_cast<long>(rest);
    return t;
}

}  // namespace

size_t LastSeparator(const std::string& path) { return path.find_last_of('/'); }

bool EndsWithSeparator(const std::string& path) { return !path.empty() && path.back() == '/'; }

bool FileExists(const std::string& path) {
    struct stat info;
    return Stat(path, info);
}

bool IsFolder(const std::string& path) {
    struct stat info;
    return Stat(path, info) && S_ISDIR(info.st_mode);
}

int64_t FileLength(const std::string& path) {
    struct stat info;
    if (!Stat(path, info)) return -1;
    if (S_ISDIR(info.st_mode)) {
        errno = EISDIR;
        return -1;
    }
    return info.st_size;
}

bool RemoveFile(const std::string& path) {
    if (detail::Refused(faults::Op::Remove)) return false;
    const detail::AtPath at(path);
    return at.Result(::unlinkat(at.Folder(), at.Name(), 0)) == 0;
}

bool RenameOver(const std::string& from, const std::string& to, Durability durability) {
    if (detail::Refused(faults::Op::Rename)) return false;
    const detail::AtPath atFrom(from);
    const detail::AtPath atTo(to);
    if (atTo.Result(atFrom.Result(::renameat(atFrom.Folder(), atFrom.Name(), atTo.Folder(), atTo.Name()))) != 0)
        return false;
    if (durability == Durability::OnDisk) SyncFolder(FolderOf(to));
    return true;
}

const bool SYSTEM_SWAPS_NAMES = true;

Exchange ExchangeFiles(const std::string& first, const std::string& second, Durability durability) {
    // Short stands for a file system without the step, so the other way is walked as well.
    const faults::Kind fault = faults::Check(faults::Op::Rename);
    if (fault == faults::Kind::Short) return Exchange::Unsupported;
    if (fault == faults::Kind::Fail) {
        detail::SetIoError();
        return Exchange::Failed;
    }
    const detail::AtPath atFirst(first);
    const detail::AtPath atSecond(second);
    if (atSecond.Result(atFirst.Result(
            ::renameat2(atFirst.Folder(), atFirst.Name(), atSecond.Folder(), atSecond.Name(), RENAME_EXCHANGE))) != 0)
        return errno == EINVAL || errno == ENOSYS || errno == EOPNOTSUPP ? Exchange::Unsupported : Exchange::Failed;
    if (durability == Durability::OnDisk) SyncFolder(FolderOf(second));
    return Exchange::Done;
}

bool CopyFileOver(const std::string& from, const std::string& to) {
    if (detail::Refused(faults::Op::Copy)) return false;
    Descriptor source(::open(from.c_str(), O_RDONLY | O_CLOEXEC));
    if (source.Get() < 0) return false;
    struct stat info;
    if (::fstat(source.Get(), &info) != 0) return false;
    if (S_ISDIR(info.st_mode)) {
        errno = EISDIR;
        return false;
    }
    // Truncated only once it is known not to be the source itself, which would lose the data.
    Descriptor target(::open(to.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, info.st_mode & 0777));
    if (target.Get() < 0) return false;
    struct stat targetInfo;
    if (::fstat(target.Get(), &targetInfo) != 0) return false;
    if (targetInfo.st_dev == info.st_dev && targetInfo.st_ino == info.st_ino) {
        detail::SetInvalidArgumentError();
        return false;
    }
    if (::ftruncate(target.Get(), 0) != 0) return false;
    if (!CopyContents(source.Get(), target.Get())) return false;
    // The copy takes the source's permissions, read-only included, as a copy does on Windows.
    if (::fchmod(target.Get(), info.st_mode & 07777) != 0) return false;
    return target.Close();
}

bool IsReadOnly(const std::string& path) {
    struct stat info;
    return Stat(path, info) && (info.st_mode & S_IWUSR) == 0;
}

bool ClearReadOnly(const std::string& path) {
    return SetMode(path, [](mode_t mode) -> mode_t { return mode | S_IWUSR; });
}

bool SetReadOnly(const std::string& path) {
    return SetMode(path, [](mode_t mode) -> mode_t { return mode & ~ANY_WRITE; });
}

FileTimes ReadFileTimes(const std::string& path) {
    const detail::AtPath at(path);
    return detail::StatxTimes(at.Folder(), at.Name(), 0);
}

bool WriteFileTimes(const std::string& path, const FileTimes& times) {
    if (detail::Refused(faults::Op::SetTimes)) return false;
    if (!times.valid) {
        detail::SetInvalidArgumentError();
        return false;
    }
    faults::RecordTimesGiven({times.creation, times.lastAccess, times.lastWrite});
    const struct timespec accessAndWrite[2] = {Timespec(times.lastAccess), Timespec(times.lastWrite)};
    const detail::AtPath at(path);
    return at.Result(::utimensat(at.Folder(), at.Name(), accessAndWrite, AT_SYMLINK_NOFOLLOW)) == 0;
}

bool KeepsCreationTime(const std::string&) { return false; }

EntryInfo InspectEntry(const std::string& path) {
    struct stat info;
    if (!LinkStat(path, info)) return EntryInfo();
    return detail::EntryFromStat(info);
}

std::string ResolvedPath(const std::string& path) {
    // Through a held folder: where that folder is now, never its old path resolved again.
    const std::string lasting = LastingPath(path);
    if (lasting != path) {
        struct stat info;
        return LinkStat(path, info) ? lasting : std::string();
    }
    char* resolved = ::realpath(path.c_str(), nullptr);
    if (resolved == nullptr) return std::string();
    std::string result(resolved);
    std::free(resolved);
    return result;
}

FileIdentity IdentityOf(const std::string& path) {
    struct stat info;
    return Stat(path, info) ? detail::IdentityFromStat(info) : FileIdentity();
}

FileIdentity EntryIdentityOf(const std::string& path) {
    struct stat info;
    return LinkStat(path, info) ? detail::IdentityFromStat(info) : FileIdentity();
}

// Every stat names its device: nothing is kept.
void ForgetVolumes() {}

namespace {

std::string HomeFolder() {
    const char* home = std::getenv("HOME");
    if (home != nullptr && home[0] == '/') return home;
    const struct passwd* user = ::getpwuid(::geteuid());
    return user != nullptr && user->pw_dir != nullptr ? user->pw_dir : std::string();
}


// A folder above the private one: whoever may rename entries in it may move the private
// folder away. Root's folders are the system's; a sticky folder lets each user rename only
// their own entries.
PrivateFolderCheck CheckFolderAbove(const std::string& folder, const struct stat& info) {
    if (!S_ISDIR(info.st_mode)) return RefusedFolder(FolderRefusal::NotAFolder, folder);
    if (info.st_uid != ::geteuid() && info.st_uid != 0) return RefusedFolder(FolderRefusal::OtherOwner, folder);
    if ((info.st_mode & (S_IWGRP | S_IWOTH)) != 0 && (info.st_mode & S_ISVTX) == 0)
        return RefusedFolder(FolderRefusal::OthersMayWrite, folder);
    return PrivateFolderCheck();
}

// Each prefix of an absolute path, "/" first, the path itself last.
std::vector<std::string> Prefixes(const std::string& path) {
    std::vector<std::string> prefixes{"/"};
    for (size_t slash = path.find('/', 1); slash != std::string::npos; slash = path.find('/', slash + 1))
        if (slash > prefixes.back().size()) prefixes.push_back(path.substr(0, slash));
    if (path.size() > 1 && path != prefixes.back()) prefixes.push_back(path);
    return prefixes;
}

// The folders of a path with no links in it (a resolved one).
PrivateFolderCheck CheckResolvedFolders(const std::string& path) {
    for (const std::string& part : Prefixes(path)) {
        struct stat info;
        if (::lstat(part.c_str(), &info) != 0) return RefusedFolder(FolderRefusal::Unreadable, part, errno);
        const PrivateFolderCheck check = CheckFolderAbove(part, info);
        if (!check) return check;
    }
    return PrivateFolderCheck();
}

// Every folder of an absolute path, made owner-only where missing, each checked before
// anything is made in it: nothing is ever made in a folder of another user. A link on the
// way is checked as named (its folder) and as followed (every folder of its target).
PrivateFolderCheck SecureFoldersAbove(const std::string& path) {
    for (const std::string& part : Prefixes(path)) {
        struct stat info;
        if (::lstat(part.c_str(), &info) != 0) {
            if (errno != ENOENT) return RefusedFolder(FolderRefusal::Unreadable, part, errno);
            if (::mkdir(part.c_str(), S_IRWXU) != 0 && errno != EEXIST)
                return RefusedFolder(FolderRefusal::CannotMake, part, errno);
            if (::lstat(part.c_str(), &info) != 0) return RefusedFolder(FolderRefusal::Unreadable, part, errno);
        }
        if (S_ISLNK(info.st_mode)) {
            const std::string target = ResolvedPath(part);
            if (target.empty()) return RefusedFolder(FolderRefusal::Unreadable, part, errno);
            const PrivateFolderCheck check = CheckResolvedFolders(target);
            if (!check) return check;
            continue;
        }
        const PrivateFolderCheck check = CheckFolderAbove(part, info);
        if (!check) return check;
    }
    return PrivateFolderCheck();
}

}  // namespace

std::string DefaultPrivateFolder() {
    const char* state = std::getenv("XDG_STATE_HOME");
    // A relative state home is no place to keep anything: it would move with the working folder.
    if (state != nullptr && state[0] == '/') return JoinPath(state, "ostrilan");
    const std::string home = HomeFolder();
    if (home.empty()) return std::string();
    return JoinPath(JoinPath(JoinPath(home, ".local"), "state"), "ostrilan");
}

PrivateFolderCheck SecurePrivateFolder(const std::string& folder) {
    if (folder.empty() || folder[0] != '/') return RefusedFolder(FolderRefusal::NotAbsolute, folder);
    std::string own = folder;
    while (own.size() > 1 && own.back() == '/') own.pop_back();
    const PrivateFolderCheck above = SecureFoldersAbove(FolderOf(own));
    if (!above) return above;
    if (::mkdir(own.c_str(), S_IRWXU) != 0 && errno != EEXIST) return RefusedFolder(FolderRefusal::CannotMake, own, errno);
    struct stat info;
    // A link in its place, or a folder of another user, could let someone else read or plant files.
    if (::lstat(own.c_str(), &info) != 0) return RefusedFolder(FolderRefusal::Unreadable, own, errno);
    if (!S_ISDIR(info.st_mode)) return RefusedFolder(FolderRefusal::NotAFolder, own);
    if (info.st_uid != ::geteuid()) return RefusedFolder(FolderRefusal::OtherOwner, own);
    if ((info.st_mode & (S_IRWXG | S_IRWXO)) != 0 && ::chmod(own.c_str(), S_IRWXU) != 0)
        return RefusedFolder(FolderRefusal::CannotMake, own, errno);
    return PrivateFolderCheck();
}

}  // namespace platform
