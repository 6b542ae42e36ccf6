#include "platform/folder_identity.h"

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

}  // namespace

std::vector<FileIdentity> FolderChain(const std::string& path) {
    std::vector<FileIdentity> chain;
    // Resolved, no link is left on the way and no ".." to walk up through.
    std::string resolved;
    for (std::string at = path; resolved.empty() && !at.empty(); at = FolderAbove(at)) resolved = ResolvedPath(at);
    for (std::string at = resolved; !at.empty(); at = FolderAbove(at)) {
        const FileIdentity identity = IdentityOf(at);
        if (identity.valid) chain.push_back(identity);
    }
    return chain;
}

bool PassesThrough(const std::vector<FileIdentity>& chain, const FileIdentity& folder) {
    for (const FileIdentity& identity : chain)
        if (identity.SameFile(folder)) return true;
    return false;
}

}  // namespace platform
