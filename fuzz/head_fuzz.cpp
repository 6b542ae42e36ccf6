// Arbitrary heads of a large file, marker and password tag in place so the job reaches the
// head decryption: the input's first 4 bytes are the sealed length field, the rest the
// start of the head. The job must fail or restore a head, and never leave a temporary file.
#include <cstring>
#include <filesystem>
#include <fstream>
#include <vector>

#include "fuzz/fuzz_files.h"
#include "jobs/crypt_jobs.h"
#include "jobs/head_journal.h"
#include "platform/fs.h"
#include "tests/support/recorded_jobs.h"

namespace {

const char PASSWORD[] = "fuzz";

struct LargeFile {
    LargeFile() : folder(FuzzPath("program")), path(FuzzPath("large.bin")) {
        std::filesystem::create_directory(folder);
        // Sparse: only the head ever gets blocks.
        std::ofstream(path, std::ios::binary).close();
        std::filesystem::resize_file(path, LARGE_FILE_SIZE);
    }
    std::string folder;
    std::string path;
};

std::vector<uint8_t> BuildHead(const uint8_t* data, size_t size) {
    std::vector<uint8_t> head(HEAD_SIZE, 0);
    if (size > 4) std::memcpy(head.data(), data + 4, std::min<size_t>(size - 4, SEALED_HEAD_MAX));
    std::memcpy(head.data() + HEAD_MARKER_OFFSET, HEAD_MARKER, sizeof HEAD_MARKER - 1);
    if (size >= 4) std::memcpy(head.data() + HEAD_LENGTH_OFFSET, data, 4);
    const std::string tag = CCryptJobs::PasswordTag(PASSWORD);
    std::memcpy(head.data() + HEAD_TAG_OFFSET, tag.data(), TAG_LENGTH);
    return head;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const LargeFile large;
    const std::vector<uint8_t> head = BuildHead(data, size);
    {
        std::fstream file(large.path, std::ios::binary | std::ios::in | std::ios::out);
        file.write(reinterpret_cast<const char*>(head.data()), HEAD_SIZE);
        if (!file) return 0;
    }
    CRecordedJobs run(large.folder);
    run.jobs.DecryptOneFile(large.path, PASSWORD);
    if (run.view.ListCount(LIST_SUCCESS) + run.view.ListCount(LIST_FAIL) != 1) FuzzFailure("not exactly one result line");
    if (std::filesystem::file_size(large.path) != static_cast<uintmax_t>(LARGE_FILE_SIZE))
        FuzzFailure("the file changed its length");
    // Beside the lock only the reused journal stays, and it holds no record.
    for (const auto& entry : std::filesystem::directory_iterator(large.folder)) {
        const std::string name = entry.path().filename().string();
        if (name != LOCK_NAME && name != REUSED_JOURNAL_NAME) FuzzFailure("a temporary file stayed in the private folder");
    }
    if (CHeadJournal(platform::JoinPath(large.folder, REUSED_JOURNAL_NAME), CHeadJournal::JOURNAL_REUSED).Pending())
        FuzzFailure("the reused journal holds a record after the job");
    return 0;
}
