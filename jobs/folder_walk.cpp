#include "jobs/crypt_jobs.h"
#include "platform/dir_search.h"

void CCryptJobs::WalkFolder(const std::string& folder, WalkMode mode, const std::string& password) {
    platform::DirectorySearch search;
    if (!search.Start(folder)) {
        if (search.ListFailed()) AddFailureLine(folder + SUFFIX_FOLDER_UNREADABLE);
        return;
    }
    while (!m_bBatchStopped && search.Next()) {
        if (search.IsDots()) continue;
        const std::string path = search.Path();
        // Only regular files of one name are rewritten; the rest stays as it is, with a line.
        const platform::EntryInfo entry = platform::InspectEntry(path);
        switch (entry.kind) {
        case platform::EntryKind::Missing:
            // Gone since the folder was listed.
            continue;
        case platform::EntryKind::Link:
            AddFailureLine(path + SUFFIX_LINK);
            continue;
        case platform::EntryKind::Other:
            AddFailureLine(path + SUFFIX_NOT_REGULAR);
            continue;
        case platform::EntryKind::Folder:
            AddSuccessLine(FOLDER_LINE_PREFIX + search.Name());
            WalkFolder(path, mode, password);
            continue;
        case platform::EntryKind::Regular:
            break;
        }
        if (CFileCipher::IsTemporaryName(search.Name())) {
            // A killed job's temporary file; once the lock is ours no live job owns one.
            CLockHold lock(m_lock, PrivateFolder());
            if (lock.IsHeld()) RemoveOwnLeftover(path);
        } else if (entry.links > 1) {
            AddFailureLine(path + SUFFIX_HARD_LINKED);
        } else if (mode == WALK_ENCRYPT) {
            EncryptOneFile(path, password);
        } else {
            DecryptOneFile(path, password);
        }
    }
}
