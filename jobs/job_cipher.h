#pragma once
// The container engine as every job uses it: a fresh object with the stored files' chunk size.
#include "crypto/file_cipher.h"
#include "jobs/job_view.h"

class CJobCipher : public CFileCipher {
public:
    CJobCipher() { SetChunkSizeKB(CHUNK_SIZE_KB); }

    // The view hears a body's progress when its percent grows, so a large file costs it
    // a hundred calls at most.
    void ReportTo(IJobView& view) {
        SetProgress([&view, shown = int64_t(-1)](int64_t done, int64_t total) mutable {
            const int64_t percent = total > 0 ? done * 100 / total : 100;
            if (percent == shown) return;
            shown = percent;
            view.FileProgress(done, total);
        });
    }
};
