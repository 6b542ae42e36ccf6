#include "platform/folder_identity.h"

#include "platform/fs.h"

namespace platform {

namespace {

// The folder that holds path (with its separator, so roots stay roots), or empty at a root.
std::string FolderAbove(std::string path) {
    while (path.size() > 1 && EndsWithSeparator(path)) path.pop_back();
    const size_t last = LastSeparator(path);
    if (last == std::string::npos) return std::string();
    std::string above = path.substr(0, last + 1);
    return above.size() < path.size() ? above : std::string();
}

bool ThisOrAFolderAboveIs(const std::string& path, const FileIdentity& folder) {
    for (std::string at = path; !at.empty(); at = FolderAbove(at))
        if (IdentityOf(at).SameFile(folder)) return true;
    return false;
}

}  // namespace

bool IsWithinFolder(const std::string& path, const std::string& folder) {
    const FileIdentity outer = IdentityOf(folder);
    if (!outer.valid) return false;
    // Resolved, every link on the way is followed and no ".." is left to walk up through.
    for (std::string at = path; !at.empty(); at = FolderAbove(at)) {
        const std::string resolved = ResolvedPath(at);
        if (!resolved.empty()) return ThisOrAFolderAboveIs(resolved, outer);
    }
    return false;
}

}  // namespace platform
