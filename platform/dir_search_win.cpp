/*
 * Walks a folder live through a Windows find handle, one entry at a time. FindFirstFileW in Start
 * already delivers the first entry, so pending holds it back until Next is called; later calls
 * fetch further entries into the same data. The accessors for path and kind read it only while
 * onEntry is set.
 */
#include "platform/dir_search.h"

#include <windows.h>

#include "platform/fs.h"
#include "platform/wide_win.h"

namespace platform {

struct DirectorySearch::Impl {
    Impl() = default;
    ~Impl() { Close(); }
    Impl(const Impl&) = delete;
    Impl& operator=(const Impl&) = delete;

    void Close() {
        // Start, Next and the destructor all come through here, so the handle is reset after
        // closing to keep it from being closed twice.
        if (handle != INVALID_HANDLE_VALUE) FindClose(handle);
        handle = INVALID_HANDLE_VALUE;
        pending = false;
        onEntry = false;
    }

    std::string folder;
    HANDLE handle = INVALID_HANDLE_VALUE;
    WIN32_FIND_DATAW data{};
    std::string name;
    bool pending = false;  // the first entry is found but not yet stepped onto
    bool onEntry = false;
};

DirectorySearch::DirectorySearch() : m_impl(std::make_unique<Impl>()) {}
DirectorySearch::~DirectorySearch() = default;

bool DirectorySearch::Start(const std::string& folder) {
    // A search still open from an earlier Start is ended first, or its handle would leak.
    m_impl->Close();
    m_impl->folder = folder;
    m_impl->name.clear();
    m_impl->handle = FindFirstFileW(FileSystemPath(JoinPath(folder, "*.*")).c_str(), &m_impl->data);
    m_impl->pending = m_impl->handle != INVALID_HANDLE_VALUE;
    return m_impl->pending;
}

bool DirectorySearch::Next() {
    Impl& search = *m_impl;
    if (search.handle == INVALID_HANDLE_VALUE) return false;
    if (search.pending) {
        search.pending = false;
    } else if (!FindNextFileW(search.handle, &search.data)) {
        // At the end, or on an error, the handle is closed at once, and further calls give false
        // until the next Start.
        search.Close();
        search.name.clear();
        return false;
    }
    search.onEntry = true;
    search.name = FromWide(search.data.cFileName);
    return true;
}

const std::string& DirectorySearch::Name() const { return m_impl->name; }

std::string DirectorySearch::Path() const {
    return m_impl->onEntry ? JoinPath(m_impl->folder, m_impl->name) : std::string();
}

bool DirectorySearch::IsFolder() const {
    return m_impl->onEntry && (m_impl->data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
}

bool DirectorySearch::IsDots() const { return m_impl->onEntry && (m_impl->name == "." || m_impl->name == ".."); }

bool DirectorySearch::IsLink() const {
    return m_impl->onEntry && (m_impl->data.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0;
}

}  // namespace platform
