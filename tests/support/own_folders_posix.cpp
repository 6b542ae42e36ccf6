// A test program started by hand, outside ctest, keeps to its build tree as well: it takes
// the home, state, data, config and cache folders ctest gives it, never the caller's.
#include <sys/stat.h>

#include <cstdlib>
#include <string>

namespace {

void MakeFolders(const std::string& path) {
    for (size_t at = 1; at <= path.size(); ++at)
        if (at == path.size() || path[at] == '/') mkdir(path.substr(0, at).c_str(), 0700);
}

struct OwnFolders {
    OwnFolders() {
        const std::string base = OSTRILAN_TEST_FOLDER_BASE;
        const char* home = std::getenv("HOME");
        if (home != nullptr && home == base + "/home") return;
        const struct {
            const char* variable;
            const char* folder;
        } folders[] = {{"HOME", "home"},
                       {"XDG_STATE_HOME", "state"},
                       {"XDG_DATA_HOME", "data"},
                       {"XDG_CONFIG_HOME", "config"},
                       {"XDG_CACHE_HOME", "cache"}};
        for (const auto& f : folders) {
            const std::string path = base + "/" + f.folder;
            MakeFolders(path);
            setenv(f.variable, path.c_str(), 1);
        }
    }
};

const OwnFolders g_ownFolders;

}  // namespace
