#include "jobs/strong_file_job.h"

#include <functional>

#include "crypto/beside_file.h"
#include "crypto/strong_container.h"
#include "platform/file.h"

namespace {

int FileCode(int code) { return code == FC_OK ? SC_OK : SJ_FILE_CODE + code; }

using Step = std::function<int(platform::File& source, uint64_t length, platform::File& target)>;

int Rewrite(const std::string& path, ITemporaryFileLog& log, const Step& step) {
    platform::File source;
    // Held against writers, renames and deletion for the whole job where the system allows it.
    if (!source.Open(path, platform::OpenMode::Held)) return SC_READ_ERROR;
    const SourceState read = StateOf(source);
    if (!read.Valid() || read.identity.length < 0) return SC_READ_ERROR;
    CBesideFile temp(platform::Durability::OnDisk, &log);
    const int created = temp.Create(path, source);
    if (created != FC_OK) return FileCode(created);
    const int code = step(source, static_cast<uint64_t>(read.identity.length), temp.File());
    if (code != SC_OK) return code;
    if (!temp.Finish(source)) return FileCode(FC_WRITE_ERROR);
    return FileCode(temp.Replace(source, read, path));
}

}  // namespace

int SealStrongWhole(const std::string& path, CStrongBatch& batch, ITemporaryFileLog& log) {
    return Rewrite(path, log, [&batch](platform::File& source, uint64_t length, platform::File& target) {
        return CStrongContainer(batch).SealFile(source, length, target);
    });
}

int OpenStrongWhole(const std::string& path, CStrongBatch& batch, ITemporaryFileLog& log) {
    return Rewrite(path, log, [&batch](platform::File& source, uint64_t length, platform::File& target) {
        return CStrongContainer(batch).OpenFile(source, length, target);
    });
}

int InspectStrongFile(const std::string& path, StrongHeader& header) {
    platform::File file;
    if (!file.Open(path, platform::OpenMode::Read)) return SC_READ_ERROR;
    const int64_t length = file.Size();
    uint8_t bytes[STRONG_HEADER_SIZE];
    const int64_t got = length < 0 ? -1 : file.Read(bytes, sizeof bytes);
    if (got < 0) return SC_READ_ERROR;
    return CStrongContainer::Inspect(bytes, static_cast<uint64_t>(got), static_cast<uint64_t>(length), header);
}

bool IsStrongFile(const std::string& path) {
    platform::File file;
    uint8_t magic[sizeof STRONG_MAGIC];
    return file.Open(path, platform::OpenMode::Read) && file.Read(magic, sizeof magic) == sizeof magic &&
           HasStrongMagic(magic, sizeof magic);
}
