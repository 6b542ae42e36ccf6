#pragma once
// The file a test's journal is for, as a job would describe it just before its head write.
#include <string>

#include "jobs/head_journal.h"
#include "platform/file.h"

inline CHeadJournal::Target JournalTargetOf(const std::string& path) {
    platform::File file;
    file.Open(path, platform::OpenMode::Read);
    const std::string resolved = platform::ResolvedPath(path);
    return CHeadJournal::Target::Of(file, resolved.empty() ? path : resolved, platform::ReadFileTimes(path));
}
