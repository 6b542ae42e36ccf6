#include "platform/held_folder.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdlib>

#include "platform/at_path_posix.h"
#include "platform/entry_posix.h"
#include "platform/faults.h"
#include "platform/file.h"
#include "platform/retry_posix.h"

namespace platform {

namespace {

using detail::HANDLE_PREFIX;
using detail::HANDLE_PREFIX_LENGTH;

// The kernel resolves a path that starts so through the descriptor itself, not through
// the path the folder had when it was opened.
std::string HandlePath(int fd) { return HANDLE_PREFIX + std::to_string(fd); }

class Listing {
public:
    explicit Listing(DIR* dir) : m_dir(dir) {}
    ~Listing() {
        if (m_dir != nullptr) ::closedir(m_dir);
    }
    Listing(const Listing&) = delete;
    Listing& operator=(const Listing&) = delete;

    DIR* Get() const { return m_dir; }

private:
    DIR* m_dir;
};

}  // namespace

struct HeldFolder::Impl {
    ~Impl() { Close(); }
    void Close() {
        if (fd >= 0) ::close(fd);
        fd = -1;
    }
    // Kept only when the handle can be named: steps that take a path reach the folder so.
    FolderOpen Keep(int opened) {
        Close();
        if (opened < 0) return FolderOpen::Failed;
        fd = opened;
        struct stat held;
        struct stat named;
        if (::fstat(fd, &held) == 0 && ::stat(HandlePath(fd).c_str(), &named) == 0 && held.st_dev == named.st_dev &&
            held.st_ino == named.st_ino) {
            identity = detail::IdentityFromStat(held);
            return FolderOpen::Opened;
        }
        Close();
        errno = ENOTSUP;
        return FolderOpen::Failed;
    }

    int fd = -1;
    FileIdentity identity;
};

HeldFolder::HeldFolder() : m_impl(std::make_unique<Impl>()) {}
HeldFolder::~HeldFolder() = default;

FolderOpen HeldFolder::Open(const std::string& path) {
    return m_impl->Keep(detail::Retrying([&] { return ::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC); }));
}

FolderOpen HeldFolder::OpenIn(const HeldFolder& parent, const std::string& name) {
    const int fd = detail::Retrying([&] {
        return ::openat(parent.m_impl->fd, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    });
    if (fd < 0 && (errno == ELOOP || errno == ENOTDIR)) {
        const int error = errno;
        const bool link = parent.Inspect(name).kind == EntryKind::Link;
        m_impl->Close();
        errno = error;
        if (link) return FolderOpen::Link;
    }
    return m_impl->Keep(fd);
}

bool HeldFolder::List(std::vector<std::string>& names) const {
    names.clear();
    if (m_impl->fd < 0 || faults::Check(faults::Op::List) != faults::Kind::None) return false;
    // The listing's own descriptor shares its position with the held one: it starts again.
    const int copy = ::fcntl(m_impl->fd, F_DUPFD_CLOEXEC, 0);
    if (copy < 0) return false;
    Listing dir(::fdopendir(copy));
    if (dir.Get() == nullptr) {
        ::close(copy);
        return false;
    }
    ::rewinddir(dir.Get());
    errno = 0;
    while (const dirent* found = ::readdir(dir.Get())) {
        const std::string name = found->d_name;
        if (name != "." && name != "..") names.push_back(name);
    }
    if (errno != 0) return false;
    // A batch must be the same on every run, so entries go by their name bytes.
    std::sort(names.begin(), names.end());
    return true;
}

EntryInfo HeldFolder::Inspect(const std::string& name) const {
    struct stat info;
    if (m_impl->fd < 0 || ::fstatat(m_impl->fd, name.c_str(), &info, AT_SYMLINK_NOFOLLOW) != 0) return EntryInfo();
    return detail::EntryFromStat(info);
}

EntryInfo HeldFolder::Glance(const std::string& name) const { return Inspect(name); }

EntryInfo HeldFolder::Recheck(const std::string& name, const EntryInfo&) const { return Inspect(name); }

bool HeldFolder::HoldsOpen(const std::string& name, File& file) const {
    // The name leads to the open file itself, not through a link put in its place meanwhile.
    const EntryInfo entry = Inspect(name);
    return entry.kind == EntryKind::Regular && entry.identity.SameFile(file.Identity());
}

std::string HeldFolder::EntryPath(const std::string& name) const { return HandlePath(m_impl->fd) + '/' + name; }

FileIdentity HeldFolder::Identity() const { return m_impl->fd >= 0 ? m_impl->identity : FileIdentity(); }

void HeldFolder::Flush() const {
    // Best effort, as for a path: some file systems cannot flush a folder.
    if (m_impl->fd < 0 || faults::Check(faults::Op::FolderFlush) == faults::Kind::Fail) return;
    const int saved = errno;
    ::fsync(m_impl->fd);
    errno = saved;
}

std::string LastingPath(const std::string& path) {
    if (path.compare(0, HANDLE_PREFIX_LENGTH, HANDLE_PREFIX) != 0) return path;
    const size_t slash = path.find('/', HANDLE_PREFIX_LENGTH);
    const std::string handle = path.substr(0, slash);
    char folder[PATH_MAX];
    const ssize_t length = ::readlink(handle.c_str(), folder, sizeof folder);
    if (length <= 0 || length >= static_cast<ssize_t>(sizeof folder)) return path;
    const std::string rest = slash == std::string::npos ? std::string() : path.substr(slash);
    // The root folder's path is "/" already.
    return length == 1 ? rest.empty() ? "/" : rest : std::string(folder, static_cast<size_t>(length)) + rest;
}

}  // namespace platform
