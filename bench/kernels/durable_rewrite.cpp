// The floor a sealing tool cannot beat: every file read, written anew beside itself,
// flushed to the disk and renamed over the original. Folders are walked.
// --sync-folder also flushes the folder after each rename, so the rename itself is durable.
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

namespace {

// 1433600 bytes, exactly 350 pages. aligned_alloc wants a size that is a multiple of the
// alignment, so a new value has to stay a multiple of PAGE.
const size_t PIECE = 8 * 179200;
const size_t PAGE = 4096;

// Page-aligned like the file positions, so the system copies whole pages: the fastest way.
using Piece = std::unique_ptr<char, decltype(&std::free)>;

// write may take fewer bytes than it was given, so the rest is offered again. A return of 0 counts
// as failure, or the loop could spin without progress.
bool WriteAll(int fd, const char* bytes, size_t n) {
    while (n > 0) {
        const ssize_t put = ::write(fd, bytes, n);
        if (put <= 0) return false;
        bytes += put;
        n -= static_cast<size_t>(put);
    }
    return true;
}

// Keeps the slash, so that "/f" gives "/" and not an empty name; "d/f" gives "d/" and a bare "f"
// gives ".".
std::string FolderOf(const std::string& path) {
    const size_t slash = path.find_last_of('/');
    return slash == std::string::npos ? "." : path.substr(0, slash + 1);
}

// A rename changes the folder, not the file, so flushing the file alone does not make the new name
// durable; the folder needs its own fsync.
bool SyncFolder(const std::string& path) {
    const int dir = ::open(FolderOf(path).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dir < 0) return false;
    const bool synced = ::fsync(dir) == 0;
    ::close(dir);
    return synced;
}

// The new file lies in the same folder because rename cannot cross file systems. It is flushed
// before the rename, so that the original name does not come to point at bytes still waiting to be
// written.
bool Rewrite(const std::string& path, bool syncFolder, char* buffer) {
    const std::string temp = path + ".tmp";
    const int from = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (from < 0) return false;
    const int to = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
    bool ok = to >= 0;
    for (ssize_t got; ok && (got = ::read(from, buffer, PIECE)) > 0;) ok = WriteAll(to, buffer, static_cast<size_t>(got));
    ::close(from);
    if (to >= 0) ok = ::fsync(to) == 0 && ::close(to) == 0 && ok;
    return ok && ::rename(temp.c_str(), path.c_str()) == 0 && (!syncFolder || SyncFolder(path));
}

void Collect(const std::string& path, std::vector<std::string>& files) {
    struct stat info;
    // stat follows links, so a link to a folder is walked like the folder. A path that cannot be
    // examined is left out without a message.
    if (::stat(path.c_str(), &info) != 0) return;
    if (!S_ISDIR(info.st_mode)) {
        files.push_back(path);
        return;
    }
    DIR* dir = ::opendir(path.c_str());
    if (!dir) return;
    // The names are gathered and the folder closed before going deeper, so only one folder is open
    // at a time however deep the tree is. Sorting makes the order the same on every run.
    std::vector<std::string> names;
    while (const dirent* entry = ::readdir(dir)) {
        const std::string name = entry->d_name;
        if (name != "." && name != "..") names.push_back(name);
    }
    ::closedir(dir);
    std::sort(names.begin(), names.end());
    for (const std::string& name : names) Collect(path + "/" + name, files);
}

}  // namespace

int main(int argc, char** argv) {
    // The list is complete before the first rewrite, so the .tmp files made on the way are not
    // picked up as input.
    std::vector<std::string> files;
    bool syncFolder = false;
    for (int i = 1; i < argc; ++i) {
        if (std::string(argv[i]) == "--sync-folder")
            syncFolder = true;
        else
            Collect(argv[i], files);
    }
    Piece buffer(static_cast<char*>(std::aligned_alloc(PAGE, PIECE)), &std::free);
    if (!buffer) return 1;
    // A failed file does not stop the others; it only turns the exit code to 1.
    int failed = 0;
    for (const std::string& file : files)
        if (!Rewrite(file, syncFolder, buffer.get())) {
            std::fprintf(stderr, "durable_rewrite: %s failed\n", file.c_str());
            ++failed;
        }
    return failed == 0 ? 0 : 1;
}
