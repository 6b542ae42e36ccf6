/*
 * Takes a snapshot of a folder in Start and lets Next walk over it. Start reads the names, has
 * Describe look up the kind of each, sorts the list and closes the folder again, so later changes
 * on disk do not show. Next moves the current pointer through the list, and the accessors answer
 * from it, giving empty or false before the first step and after the last.
 */
#include "platform/dir_search.h"

#include <dirent.h>
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <vector>

#include "platform/faults.h"
#include "platform/fs.h"

namespace platform {

namespace {

struct Entry {
    std::string name;
    bool isFolder = false;
    bool isLink = false;
};

class OpenedFolder {
public:
    explicit OpenedFolder(const std::string& path) : m_dir(::opendir(path.c_str())) {}
    ~OpenedFolder() {
        if (m_dir != nullptr) ::closedir(m_dir);
    }
    OpenedFolder(const OpenedFolder&) = delete;
    OpenedFolder& operator=(const OpenedFolder&) = delete;

    DIR* Get() const { return m_dir; }

private:
    DIR* m_dir;
};

Entry Describe(const std::string& folder, const char* name) {
    Entry entry;
    entry.name = name;
    const std::string path = JoinPath(folder, entry.name);
    struct stat info;
    // An entry that has vanished since readdir, or cannot be examined, stays in the list as
    // neither folder nor link.
    if (::lstat(path.c_str(), &info) != 0) return entry;
    entry.isLink = S_ISLNK(info.st_mode);
    if (!entry.isLink) {
        entry.isFolder = S_ISDIR(info.st_mode);
    } else if (::stat(path.c_str(), &info) == 0) {
        entry.isFolder = S_ISDIR(info.st_mode);
    }
    return entry;
}

}  // namespace

struct DirectorySearch::Impl {
    std::string folder;
    std::vector<Entry> entries;
    size_t next = 0;        // index of the entry Next steps onto
    bool listFailed = false;
    // Points into entries, which must not change once Next has begun.
    const Entry* current = nullptr;
};

DirectorySearch::DirectorySearch() : m_impl(std::make_unique<Impl>()) {}
DirectorySearch::~DirectorySearch() = default;

bool DirectorySearch::Start(const std::string& folder) {
    *m_impl = Impl();
    m_impl->folder = folder;
    OpenedFolder dir(folder);
    // The seam is asked only when opendir succeeded, so a failed open does not count as a List
    // call.
    if (dir.Get() == nullptr || faults::Check(faults::Op::List) != faults::Kind::None) {
        m_impl->listFailed = true;
        return false;
    }
    while (const dirent* found = ::readdir(dir.Get())) m_impl->entries.push_back(Describe(folder, found->d_name));
    // A batch must be the same on every run, so entries go by their name bytes.
    std::sort(m_impl->entries.begin(), m_impl->entries.end(),
              [](const Entry& a, const Entry& b) { return a.name < b.name; });
    // The "." and ".." entries count too where readdir gives them, so a folder without files can
    // still give true.
    return !m_impl->entries.empty();
}

bool DirectorySearch::ListFailed() const { return m_impl->listFailed; }

bool DirectorySearch::Next() {
    if (m_impl->next >= m_impl->entries.size()) {
        m_impl->current = nullptr;
        return false;
    }
    m_impl->current = &m_impl->entries[m_impl->next++];
    return true;
}

const std::string& DirectorySearch::Name() const {
    static const std::string none;
    return m_impl->current != nullptr ? m_impl->current->name : none;
}

std::string DirectorySearch::Path() const {
    return m_impl->current != nullptr ? JoinPath(m_impl->folder, m_impl->current->name) : std::string();
}

bool DirectorySearch::IsFolder() const { return m_impl->current != nullptr && m_impl->current->isFolder; }

bool DirectorySearch::IsDots() const {
    const std::string& name = Name();
    return name == "." || name == "..";
}

bool DirectorySearch::IsLink() const { return m_impl->current != nullptr && m_impl->current->isLink; }

}  // namespace platform
