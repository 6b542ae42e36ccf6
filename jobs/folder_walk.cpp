#include "jobs/crypt_jobs.h"
#include "platform/dir_search.h"

void CCryptJobs::WalkFolder(const std::string& folder, WalkMode mode, const std::string& password) {
    platform::DirectorySearch search;
    if (!search.Start(folder)) return;
    while (!m_bBatchStopped && !UserStopped() && search.Next()) {
        if (search.IsDots()) continue;
        if (search.IsFolder()) {
            // A link to a folder could lead back into the tree; its files are left alone.
            if (search.IsLink()) continue;
            AddSuccessLine(FOLDER_LINE_PREFIX + search.Name());
            WalkFolder(search.Path(), mode, password);
        } else if (!platform::FileExists(search.Path())) {
            // Gone since the folder was listed: an interrupted seal's ".enc", removed by its file's job.
            continue;
        } else {
            if (mode == WALK_ENCRYPT)
                EncryptOneFile(search.Path(), password);
            else
                DecryptOneFile(search.Path(), password);
            m_view.FileJobDone();
        }
    }
}
