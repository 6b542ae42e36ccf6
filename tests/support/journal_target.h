#pragma once
// The file a test's journal is for, as a job would describe it just before its head write.
#include <string>

#include "jobs/head_journal.h"
#include "jobs/job_texts.h"
#include "platform/file.h"

inline CHeadJournal::Target JournalTargetOf(const std::string& path) {
    platform::File file;
    file.Open(path, platform::OpenMode::Read);
    const std::string resolved = platform::ResolvedPath(path);
    return CHeadJournal::Target::Of(file, resolved.empty() ? path : resolved, platform::ReadFileTimes(path));
}

// Whether the private folder's reused journal holds a record: a head write in progress, or
// one a killed job left for the next.
inline bool ReusedJournalPending(const std::string& privateFolder) {
    return CHeadJournal(platform::JoinPath(privateFolder, REUSED_JOURNAL_NAME), CHeadJournal::JOURNAL_REUSED).Pending();
}
