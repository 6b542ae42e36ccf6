#include "jobs/crypt_jobs.h"
#include "platform/held_folder.h"

void CCryptJobs::WalkFolder(const std::string& folder, WalkMode mode, const std::string& password) {
    const CJobsCall call(*this);
    // A folder named directly is where it leads, found once; from there on every step goes
    // through the handle of the folder it is in.
    const auto held = std::make_shared<platform::HeldFolder>();
    if (held->Open(folder) != platform::FolderOpen::Opened) {
        AddFailureLine(folder + SUFFIX_FOLDER_UNREADABLE);
        return;
    }
    WalkHeldFolder(folder, held, mode, password);
    FinishHeadJobs();
}

void CCryptJobs::WalkHeldFolder(const std::string& folder, const std::shared_ptr<const platform::HeldFolder>& held,
                                WalkMode mode, const std::string& password) {
    std::vector<std::string> names;
    if (!held->List(names)) {
        AddFailureLine(folder + SUFFIX_FOLDER_UNREADABLE);
        return;
    }
    for (const std::string& name : names) {
        if (m_bBatchStopped || UserStopped()) return;
        const std::string path = platform::JoinPath(folder, name);
        // Only regular files of one name are rewritten; the rest stays as it is, with a line.
        // A file is proved to be the folder's own by its job.
        const platform::EntryInfo entry = held->Glance(name);
        if (entry.kind == platform::EntryKind::Folder) {
            const auto sub = std::make_shared<platform::HeldFolder>();
            const platform::FolderOpen opened = sub->OpenIn(*held, name);
            if (opened == platform::FolderOpen::Link) {
                // Swapped for a link since it was looked at: left as a link is, without its folder line.
                AddFailureLine(path + SUFFIX_LINK);
                continue;
            }
            AddSuccessLine(FOLDER_LINE_PREFIX + name);
            if (opened == platform::FolderOpen::Opened)
                WalkHeldFolder(path, sub, mode, password);
            else
                AddFailureLine(path + SUFFIX_FOLDER_UNREADABLE);
            continue;
        }
        const std::string target = held->EntryPath(name);
        if (entry.kind == platform::EntryKind::Missing) {
            // Gone since the folder was listed.
        } else if (entry.kind == platform::EntryKind::Link) {
            // Named directly a link leads the job to its target; met in a walk it is left alone.
            AddFailureLine(path + SUFFIX_LINK);
        } else if (RemovedAsLeftover(target)) {
            // A killed job's temporary file, removed without a line.
        } else {
            // The file job itself refuses what is no file of one name (a pipe, a hard link),
            // and what its steps find at the name once it is another file. A head job still in
            // flight keeps the folder held: its path runs through the handle.
            RunFileJobOn(path, target, entry, password,
                         mode == WALK_ENCRYPT ? &CCryptJobs::EncryptTarget : &CCryptJobs::DecryptTarget, held);
        }
        // Every entry but a folder is one step of the batch's progress, as the count has it.
        m_view.FileJobDone();
    }
}
