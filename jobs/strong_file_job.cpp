/*
 * Seals or opens a whole strong container by way of a temporary file, and recognises such
 * containers by their first bytes. The two rewriting jobs differ only in the container call they
 * hand to Rewrite as a step; Rewrite does the checks before it and the replacement after it.
 */
#include "jobs/strong_file_job.h"

#include <functional>

#include "crypto/beside_file.h"
#include "crypto/strong_container.h"
#include "crypto/strong_header.h"
#include "platform/file.h"

namespace {

// Keeps the two sets of codes apart: FC_OK becomes SC_OK, and another code such as 7 becomes 107,
// which FileCodeOf turns back.
int FileCode(int code) { return code == FC_OK ? SC_OK : SJ_FILE_CODE + code; }

using Step = std::function<int(platform::File& source, uint64_t length, platform::File& target)>;

int Rewrite(const std::string& path, const platform::FileIdentity& expected, ITemporaryFileLog& log,
            const Step& step) {
    platform::File source;
    // Held against writers, renames and deletion for the whole job where the system allows it.
    if (!source.Open(path, platform::OpenMode::Held)) return SC_READ_ERROR;
    // Taken before the step streams anything; Replace gets it at the end to tell whether the file
    // is still the one read.
    const SourceState read = StateOf(source);
    // A negative length must stop here, as the cast to uint64_t below would turn it into a huge
    // one.
    if (!read.Valid() || read.identity.length < 0) return SC_READ_ERROR;
    if (expected.valid && !read.identity.SameFile(expected)) return FileCode(FC_SOURCE_CHANGED);
    CBesideFile temp(platform::Durability::OnDisk, &log);
    const int created = temp.Create(path, source);
    if (created != FC_OK) return FileCode(created);
    const int code = step(source, static_cast<uint64_t>(read.identity.length), temp.File());
    // Leaving before Replace keeps the source's content as it was.
    if (code != SC_OK) return code;
    if (!temp.Finish(source)) return FileCode(FC_WRITE_ERROR);
    return FileCode(temp.Replace(source, read, path));
}

}  // namespace

int SealStrongWhole(const std::string& path, CStrongBatch& batch, ITemporaryFileLog& log,
                    const platform::FileIdentity& expected) {
    // Capturing `batch` by reference is enough, since Rewrite runs the step before it returns.
    return Rewrite(path, expected, log, [&batch](platform::File& source, uint64_t length, platform::File& target) {
        return CStrongContainer(batch).SealFile(source, length, target);
    });
}

int OpenStrongWhole(const std::string& path, CStrongBatch& batch, ITemporaryFileLog& log,
                    const platform::FileIdentity& expected) {
    return Rewrite(path, expected, log, [&batch](platform::File& source, uint64_t length, platform::File& target) {
        return CStrongContainer(batch).OpenFile(source, length, target);
    });
}

int InspectStrongFile(const std::string& path, StrongHeader& header) {
    platform::File file;
    if (!file.Open(path, platform::OpenMode::Read)) return SC_READ_ERROR;
    const int64_t length = file.Size();
    uint8_t bytes[STRONG_HEADER_SIZE];
    // An unknown size skips the read and joins the read-error path. A file shorter than the header
    // is no error here: Inspect is told how many bytes came, say 10.
    const int64_t got = length < 0 ? -1 : file.Read(bytes, sizeof bytes);
    if (got < 0) return SC_READ_ERROR;
    return CStrongContainer::Inspect(bytes, static_cast<uint64_t>(got), static_cast<uint64_t>(length), header);
}

bool IsStrongFile(CFileProbe& probe) {
    return probe.Holds(0, reinterpret_cast<const char*>(STRONG_MAGIC), sizeof STRONG_MAGIC);
}
