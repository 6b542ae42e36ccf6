#include "jobs/temp_files.h"

#include "jobs/job_texts.h"
#include "platform/fs.h"

bool RemoveIfExists(const std::string& path) {
    return !platform::FileExists(path) || platform::RemoveFile(path);
}

CTempFiles::~CTempFiles() {
    for (const std::string& path : m_paths) {
        RemoveIfExists(path + ENGINE_TEMP_SUFFIX);
        RemoveIfExists(path);
    }
}

std::string CTempFiles::Add(const std::string& path) {
    m_paths.push_back(path);
    return path;
}
