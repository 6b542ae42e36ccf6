/*
 * Answers questions about memory, processors, time and the program's own path from /proc, sysconf
 * and the scheduler. The memory and processor counts each turn to sysconf when their first source
 * gives no answer. The detail setters write errno, the same place LastErrorCode reads, so a
 * refusal by the layer looks like a failed system call. The code has to be read before another
 * call changes errno.
 */
#include "platform/system.h"

#include <sched.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <ctime>
#include <fstream>
#include <sstream>
#include <vector>

#include "platform/os_error.h"

namespace platform {

namespace {

uint64_t MemAvailableFromProc() {
    std::ifstream meminfo("/proc/meminfo");
    std::string line;
    while (std::getline(meminfo, line)) {
        std::istringstream fields(line);
        std::string key;
        uint64_t kib = 0;
        // The file counts in KiB, so a value of 2048 returns 2097152 bytes. The zero returned when
        // no line matches sends the caller to the page count.
        if (fields >> key >> kib && key == "MemAvailable:") return kib * 1024;
    }
    return 0;
}

uint64_t AvailablePagesBytes() {
    const long pages = ::sysconf(_SC_AVPHYS_PAGES);
    const long pageSize = ::sysconf(_SC_PAGESIZE);
    if (pages < 0 || pageSize < 0) return 0;
    return static_cast<uint64_t>(pages) * static_cast<uint64_t>(pageSize);
}

// strerror_r comes in a GNU and an XSI flavour; take the text from either.
[[maybe_unused]] const char* ErrorMessage(const char* gnuResult, const char*) { return gnuResult; }
// The XSI flavour returns a status and fills the buffer, while the GNU one returns the text
// itself, which may lie outside the buffer. The type of the first argument picks the overload.
[[maybe_unused]] const char* ErrorMessage(int xsiResult, const char* buffer) { return xsiResult == 0 ? buffer : ""; }

}  // namespace

namespace detail {

void SetIoError() { errno = EIO; }
void SetNoSpaceError() { errno = ENOSPC; }
void SetInvalidArgumentError() { errno = EINVAL; }

}  // namespace detail

uint64_t AvailablePhysicalMemory() {
    // Asked for every file of a batch; the figure moves far slower than small files go by.
    static std::atomic<int64_t> readAt{-1};
    static std::atomic<uint64_t> last{0};
    const int64_t now = std::chrono::duration_cast<std::chrono::milliseconds>(
                            std::chrono::steady_clock::now().time_since_epoch())
                            .count();
    const int64_t then = readAt.load();
    // A figure less than 100 ms old is reused; -1 marks that none has been read yet. Threads that
    // find it stale together each read a new one.
    if (then >= 0 && now - then < 100) return last.load();
    const uint64_t proc = MemAvailableFromProc();
    const uint64_t available = proc != 0 ? proc : AvailablePagesBytes();
    // The figure goes in before its time, so a thread that sees a time set finds a real reading in
    // last and not the initial zero.
    last.store(available);
    readAt.store(now);
    return available;
}

unsigned UsableCpuCount() {
    // The set grows until it holds every CPU the kernel knows of.
    for (int cpus = 1024; cpus <= (1 << 20); cpus *= 2) {
        cpu_set_t* set = CPU_ALLOC(cpus);
        if (set == nullptr) break;
        const size_t size = CPU_ALLOC_SIZE(cpus);
        const int got = ::sched_getaffinity(0, size, set);
        const int count = got == 0 ? CPU_COUNT_S(size, set) : 0;
        CPU_FREE(set);
        if (got == 0) return count > 0 ? static_cast<unsigned>(count) : 1u;
        // EINVAL here means the set is smaller than the kernel's mask, so 1024 becomes 2048 and so
        // on up to 1048576. Another error would not be cured by more room and leads to the online
        // count.
        if (errno != EINVAL) break;
    }
    const long online = ::sysconf(_SC_NPROCESSORS_ONLN);
    return online > 0 ? static_cast<unsigned>(online) : 1u;
}

std::string LocalTimeStamp() {
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    char text[32] = {};
    if (::localtime_r(&now, &local) == nullptr) return std::string();
    std::strftime(text, sizeof text, "%Y%m%d%H%M%S", &local);
    return text;
}

std::string ProgramPath() {
    std::vector<char> buffer(4096);
    for (;;) {
        const ssize_t length = ::readlink("/proc/self/exe", buffer.data(), buffer.size());
        if (length < 0) return std::string();
        // readlink cuts a long path without an error and adds no terminator. A completely filled
        // buffer may therefore hold a cut path, and the read is repeated with twice the room.
        if (static_cast<size_t>(length) < buffer.size()) return std::string(buffer.data(), static_cast<size_t>(length));
        buffer.resize(buffer.size() * 2);
    }
}

unsigned LastErrorCode() { return static_cast<unsigned>(errno); }

std::string ErrorText(unsigned code) {
    char buffer[256] = {};
    return ErrorMessage(::strerror_r(static_cast<int>(code), buffer, sizeof buffer), buffer);
}

}  // namespace platform
