#include "jobs/strong_file_job.h"

#include <functional>

#include "crypto/strong_container.h"
#include "platform/file.h"
#include "platform/fs.h"

namespace {

// The engine's kind of temporary file (CFileCipher::IsTemporaryName knows it).
const char TEMP_KIND[] = "tmp";

std::string FolderOf(const std::string& path) {
    const size_t separator = platform::LastSeparator(path);
    return separator == std::string::npos ? std::string() : path.substr(0, separator + 1);
}

// The file beside the source; removed unless it took the source's place.
class BesideFile {
public:
    ~BesideFile() {
        m_file.Close();
        if (!m_path.empty() && !m_kept) platform::RemoveFile(m_path);
    }
    bool Create(const std::string& source) { return m_file.CreateOwn(FolderOf(source), TEMP_KIND, m_path); }
    platform::File& File() { return m_file; }
    bool Finish(platform::File& source) { return m_file.TakeMetadataOf(source) && m_file.Flush() && m_file.Close(); }
    bool Replace(const std::string& source) { return m_kept = platform::RenameOver(m_path, source); }

private:
    std::string m_path;
    platform::File m_file;
    bool m_kept = false;
};

using Step = std::function<int(platform::File& source, uint64_t length, platform::File& target)>;

int Rewrite(const std::string& path, const platform::FileIdentity& expected, const Step& step) {
    platform::File source;
    if (!source.Open(path, platform::OpenMode::Held)) return SC_READ_ERROR;
    const platform::FileIdentity read = source.Identity();
    if (!read.valid || read.length < 0) return SC_READ_ERROR;
    if (expected.valid && !read.SameFile(expected)) return SJ_SOURCE_CHANGED;
    BesideFile temp;
    if (!temp.Create(path)) return SJ_TEMP_FAILED;
    // The access rules before any plain byte reaches the file.
    if (!temp.File().TakeMetadataOf(source)) return SJ_TEMP_FAILED;
    const int code = step(source, static_cast<uint64_t>(read.length), temp.File());
    if (code != SC_OK) return code;
    if (!temp.Finish(source)) return SJ_TEMP_FAILED;
    if (!source.Identity().Unchanged(read) || !platform::IdentityOf(path).Unchanged(read)) return SJ_SOURCE_CHANGED;
    source.Close();
    if (!temp.Replace(path)) return SJ_REPLACE_FAILED;
    return SC_OK;
}

}  // namespace

int SealStrongWhole(const std::string& path, CStrongBatch& batch, const platform::FileIdentity& expected) {
    return Rewrite(path, expected, [&batch](platform::File& source, uint64_t length, platform::File& target) {
        return CStrongContainer(batch).SealFile(source, length, target);
    });
}

int OpenStrongWhole(const std::string& path, CStrongBatch& batch, const platform::FileIdentity& expected) {
    return Rewrite(path, expected, [&batch](platform::File& source, uint64_t length, platform::File& target) {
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
