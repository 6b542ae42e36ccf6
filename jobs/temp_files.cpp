#include "jobs/temp_files.h"

#include "platform/fs.h"

bool RemoveIfExists(const std::string& path) {
    return !platform::FileExists(path) || platform::RemoveFile(path);
}

CTempFiles::~CTempFiles() {
    for (const std::string& path : m_paths) {
        RemoveIfExists(path);
    }
}

std::string CTempFiles::Add(const std::string& path) {
    if (!path.empty()) m_paths.push_back(path);
    return path;
}
