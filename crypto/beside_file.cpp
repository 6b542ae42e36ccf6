#include "crypto/beside_file.h"

#include "platform/fs.h"

namespace {

const int TEMP_NAME_TRIES = 16;

std::string FolderOf(const std::string& path) {
    const size_t separator = platform::LastSeparator(path);
    return separator == std::string::npos ? std::string() : path.substr(0, separator + 1);
}

}  // namespace

CBesideFile::~CBesideFile() {
    m_file.Close();
    if (m_path.empty()) return;
    // A file that stays is still on the log, so the next job removes it.
    if (!m_bKept && !platform::RemoveFile(m_path)) return;
    if (m_log != nullptr) m_log->Gone(m_path);
}

int CBesideFile::Create(const std::string& path, platform::File& source) {
    if (!CreateBeside(path)) return FC_DEST_ERROR;
    if (m_log != nullptr) m_log->Made(m_path, m_file);
    switch (m_file.TakeAccessOf(source)) {
    case platform::MetadataLoss::None: return FC_OK;
    case platform::MetadataLoss::Owner: return FC_OWNER_NOT_KEPT;
    case platform::MetadataLoss::Group: return FC_GROUP_NOT_KEPT;
    case platform::MetadataLoss::AccessList: return FC_ACCESS_LIST_NOT_KEPT;
    case platform::MetadataLoss::Attributes: return FC_ATTRIBUTES_NOT_KEPT;
    }
    return FC_ACCESS_LIST_NOT_KEPT;
}

bool CBesideFile::Finish(platform::File& source) {
    if (!m_file.TakeMetadataOf(source) || (m_durability != platform::Durability::Cached && !m_file.Flush()))
        return false;
    m_finished = m_file.Identity();
    return m_finished.valid && m_file.Close();
}

// A save by rename, or a write, up to the swap is never lost (but one whose last-write time
// was put back between the first check and the swap, which leaves only the change time, and
// the swap sets that). Where there is no such step, a save between the check and the rename
// still is.
int CBesideFile::Replace(platform::File& source, const SourceState& read, const std::string& path) {
    const int before = CheckSource(read, source.IdentityAtOpenedPath(path), StateOf(source));
    if (before != FC_OK) return before;
    switch (ExchangeWith(path, read.identity)) {
    case platform::Exchange::Failed: return FC_REPLACE_ERROR;
    case platform::Exchange::Unsupported:
        // Windows renames over a file only once nobody holds it.
        source.Close();
        return RenameOverSource(path) ? FC_OK : FC_REPLACE_ERROR;
    case platform::Exchange::Done: break;
    }
    const int after = CheckSource(read, platform::IdentityOf(m_path), StateOf(source), Renamed::Yes);
    if (after != FC_OK) ExchangeBack(path);
    return after;
}

// The log hears each name before the file exists, so no instant has a file it never heard of.
bool CBesideFile::CreateBeside(const std::string& source) {
    for (int attempt = 0; attempt < TEMP_NAME_TRIES; ++attempt) {
        const std::string name = platform::JoinPath(FolderOf(source), platform::NewOwnName(BESIDE_FILE_KIND));
        if (m_log != nullptr) m_log->Making(name);
        if (m_file.CreateNew(name)) {
            m_path = name;
            return true;
        }
        if (m_log != nullptr) m_log->Gone(name);
        if (!platform::FileExists(name)) return false;
    }
    return false;
}

bool CBesideFile::RenameOverSource(const std::string& source) {
    return m_bKept = platform::RenameOver(m_path, source, m_durability);
}

// Swapped with the source as read, this name holds the source until it is removed in turn.
platform::Exchange CBesideFile::ExchangeWith(const std::string& source, const platform::FileIdentity& read) {
    if (m_log != nullptr) m_log->MayHold(m_path, read);
    return platform::ExchangeFiles(m_path, source, m_durability);
}

// Puts back what came out of ExchangeWith. Whatever this name holds afterwards stays unless
// it is the finished file again.
void CBesideFile::ExchangeBack(const std::string& source) {
    m_bKept = platform::ExchangeFiles(m_path, source, m_durability) != platform::Exchange::Done ||
              !platform::IdentityOf(m_path).SameFile(m_finished);
}
