#pragma once
// One directory's entries, in the system's order on Windows and by name bytes elsewhere.
#include <memory>
#include <string>

namespace platform {

class DirectorySearch {
public:
    DirectorySearch();
    ~DirectorySearch();
    DirectorySearch(const DirectorySearch&) = delete;
    DirectorySearch& operator=(const DirectorySearch&) = delete;

    // Lists the folder (with or without a trailing separator); false when it
    // cannot be searched or holds nothing. The search then stands before the
    // first entry:  if (search.Start(folder)) while (search.Next()) { ... }
    bool Start(const std::string& folder);
    // After a Start that gave false: whether the folder could not be listed (rather than
    // holding nothing).
    bool ListFailed() const;
    // Steps onto the next entry; false when there is none left.
    bool Next();

    // The current entry; empty and false when the search is on no entry.

    const std::string& Name() const;
    std::string Path() const;
    bool IsFolder() const;
    bool IsDots() const;   // "." or ".."
    bool IsLink() const;   // a symbolic link, junction or other reparse point

private:
    struct Impl;
    std::unique_ptr<Impl> m_impl;
};

}  // namespace platform
