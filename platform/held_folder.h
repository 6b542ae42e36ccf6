#pragma once
// A folder a walk is inside, held open: its entries are looked at and reached through the
// handle, never through a link, so a folder swapped for a link meanwhile leads nowhere else.
#include <memory>
#include <string>
#include <vector>

#include "platform/fs.h"

namespace platform {

class File;

enum class FolderOpen { Opened, Link, Failed };

class HeldFolder {
public:
    HeldFolder();
    ~HeldFolder();
    HeldFolder(const HeldFolder&) = delete;
    HeldFolder& operator=(const HeldFolder&) = delete;

    // The folder a path names, a link on the way or at its end followed once (a folder named
    // directly). Failed (the system's error set) when it cannot be held.
    FolderOpen Open(const std::string& path);
    // The sub-folder `name` of a held folder, itself and no link.
    FolderOpen OpenIn(const HeldFolder& parent, const std::string& name);

    // Its entries but "." and "..": by their name bytes elsewhere than on Windows, in the
    // system's order there. False when the folder cannot be listed.
    bool List(std::vector<std::string>& names) const;
    // What an entry is, a link never followed; a file whose handle shows it elsewhere than in
    // this folder (a Unix link under Wine) is a link. Its identity names the file (volume and
    // number; on Windows nothing more, and nothing for a folder).
    EntryInfo Inspect(const std::string& name) const;
    // What an entry seems to be, for a walk that hands its files to jobs: as Inspect says
    // elsewhere; on Windows from its attributes alone, so a file has no identity yet and a
    // Unix link under Wine looks like the file it leads to: the job's own open tells both
    // (HoldsOpen), at the cost of no handle of its own.
    EntryInfo Glance(const std::string& name) const;
    // What an entry Inspect or Glance saw as `seen` is now. Elsewhere than on Windows it is
    // looked at again in full. On Windows, where only an open handle tells a Unix link under
    // Wine from its file, a file's attributes are looked at again and the identity seen, if
    // any, is kept: the file a job then opens is proved by that identity and by HoldsOpen.
    EntryInfo Recheck(const std::string& name, const EntryInfo& seen) const;
    // Whether an open file is this folder's entry `name` itself, not a file that a link put
    // there leads to.
    bool HoldsOpen(const std::string& name, File& file) const;
    // A path to the entry that runs through this handle, for steps that take a path: Linux
    // resolves it through the held folder, whatever its path leads to now; on Windows, where
    // a held folder can be neither renamed nor removed, it is the folder's path.
    std::string EntryPath(const std::string& name) const;
    // The folder held (volume and number), so two holds of one folder tell themselves the same.
    FileIdentity Identity() const;
    // Makes the renames made in it survive a crash, as FlushFolder does for its path.
    void Flush() const;

private:
    struct Impl;
    std::unique_ptr<Impl> m_impl;
};

// The path a record keeps for one the steps took: a path through a held folder's handle
// becomes that folder's path as it stands now, then the rest; any other path stays as it is.
std::string LastingPath(const std::string& path);

}  // namespace platform
