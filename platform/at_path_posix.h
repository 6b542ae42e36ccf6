#pragma once
// POSIX only: a path through a held folder's handle ("/proc/self/fd/N/rest", what
// HeldFolder::EntryPath makes) is reached from the handle itself, so the system follows no
// link of /proc on the way; any other path from the working folder, as it stands. Both name
// the same file.
#include <fcntl.h>

#include <cerrno>
#include <climits>
#include <string>

namespace platform::detail {

inline constexpr char HANDLE_PREFIX[] = "/proc/self/fd/";
inline constexpr size_t HANDLE_PREFIX_LENGTH = sizeof HANDLE_PREFIX - 1;

class AtPath {
public:
    // path must outlive this.
    explicit AtPath(const std::string& path) : m_name(path.c_str()) {
        if (path.compare(0, HANDLE_PREFIX_LENGTH, HANDLE_PREFIX) != 0) return;
        // The number as /proc reads it: digits, no leading zero.
        size_t end = HANDLE_PREFIX_LENGTH;
        long long handle = 0;
        while (end < path.size() && path[end] >= '0' && path[end] <= '9' && handle <= INT_MAX) {
            if (end > HANDLE_PREFIX_LENGTH && handle == 0) return;
            handle = handle * 10 + (path[end] - '0');
            ++end;
        }
        if (end == HANDLE_PREFIX_LENGTH || handle > INT_MAX || end + 1 >= path.size() || path[end] != '/') return;
        m_folder = static_cast<int>(handle);
        m_name = path.c_str() + end + 1;
    }

    int Folder() const { return m_folder; }
    const char* Name() const { return m_name; }
    // A call's result, failing as the /proc path would: a handle no longer open names nothing.
    int Result(int result) const {
        if (result < 0 && errno == EBADF && m_folder != AT_FDCWD) errno = ENOENT;
        return result;
    }

private:
    int m_folder = AT_FDCWD;
    const char* m_name;
};

}  // namespace platform::detail
