#include "jobs/crypt_jobs.h"
#include "platform/dir_search.h"

void CCryptJobs::WalkFolder(const std::string& folder, WalkMode mode, const std::string& password) {
    const CLinesShownOnReturn shown(m_flushedLines);
    const std::string resolved = platform::ResolvedPath(folder);
    WalkResolvedFolder(folder, resolved.empty() ? folder : resolved, mode, password);
}

void CCryptJobs::WalkResolvedFolder(const std::string& folder, const std::string& resolved, WalkMode mode,
                                    const std::string& password) {
    platform::DirectorySearch search;
    if (!search.Start(folder)) {
        if (search.ListFailed()) AddFailureLine(folder + SUFFIX_FOLDER_UNREADABLE);
        return;
    }
    while (!m_bBatchStopped && !UserStopped() && search.Next()) {
        if (search.IsDots()) continue;
        const std::string path = search.Path();
        // Only regular files of one name are rewritten; the rest stays as it is, with a line.
        const platform::EntryInfo entry = platform::InspectEntry(path);
        if (entry.kind == platform::EntryKind::Folder) {
            AddSuccessLine(FOLDER_LINE_PREFIX + search.Name());
            WalkResolvedFolder(path, platform::JoinPath(resolved, search.Name()), mode, password);
            continue;
        }
        if (entry.kind == platform::EntryKind::Missing) {
            // Gone since the folder was listed.
        } else if (entry.kind == platform::EntryKind::Link) {
            // Named directly a link leads the job to its target; met in a walk it is left alone.
            AddFailureLine(path + SUFFIX_LINK);
        } else if (RemovedAsLeftover(path)) {
            // A killed job's temporary file, removed without a line.
        } else {
            // The file job itself refuses what is no file of one name (a pipe, a hard link).
            // Neither this entry nor its folder is a link: its target is the resolved folder's entry.
            RunFileJobOn(path, platform::JoinPath(resolved, search.Name()), entry, password,
                         mode == WALK_ENCRYPT ? &CCryptJobs::EncryptTarget : &CCryptJobs::DecryptTarget);
        }
        // Every entry but a folder is one step of the batch's progress, as the count has it.
        m_view.FileJobDone();
    }
}
