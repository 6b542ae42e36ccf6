#include "crypto/file_cipher.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <new>

#include "crypto/chunk_cipher.h"
#include "crypto/source_check.h"
#include "platform/file.h"
#include "platform/fs.h"
#include "platform/system.h"

namespace {

const int DEFAULT_CHUNK_SIZE = 65 * 1024;
const int MAX_CHUNK_SIZE_KB = 65536;
// Files move through the cipher several chunks per read and write; memory stays near 3 MB.
const int64_t RUN_CHUNKS = 8;
const int BLOCK = 16;
const int MAGIC_OFFSET = 21;
const int PAD_TENS_OFFSET = 19;
const int PAD_UNITS_OFFSET = 20;
const uint8_t CONTAINER_MAGIC[4] = {0x02, 0x08, 0x06, 0x05};
// The kind of the engine's own names (platform::NewOwnName), beside the file it seals.
const char TEMP_KIND[] = "tmp";
const int TEMP_NAME_TRIES = 16;

bool IsAsciiLetter(int value) { return (value >= 'A' && value <= 'Z') || (value >= 'a' && value <= 'z'); }

const int64_t PAGE = 4096;

// A buffer whose first byte sits at the same offset within a memory page as the file
// position it moves to or from. The system copies between the cache and such a buffer
// page by page; at a skew the same copy takes several times as long.
class FileBuffer {
public:
    FileBuffer(int64_t bytes, int64_t filePosition)
        : m_storage(new (std::nothrow) uint8_t[static_cast<size_t>(bytes + PAGE)]) {
        if (!m_storage) return;
        const int64_t address = static_cast<int64_t>(reinterpret_cast<uintptr_t>(m_storage.get()) % PAGE);
        m_data = m_storage.get() + (filePosition % PAGE - address + PAGE) % PAGE;
    }
    explicit operator bool() const { return m_data != nullptr; }
    uint8_t* get() const { return m_data; }

private:
    std::unique_ptr<uint8_t[]> m_storage;
    uint8_t* m_data = nullptr;
};

// The container's key is the password's tag.
bool InitCipher(CChunkCipher& cipher, int direction, const std::string& tag) {
    return cipher.Init(direction, reinterpret_cast<const uint8_t*>(tag.data()), CIPHER_KEY_256) == CIPHER_OK;
}

bool AllBytesEqual(const uint8_t* bytes, int count, int value) {
    return std::all_of(bytes, bytes + count, [value](uint8_t b) { return b == value; });
}

std::string FolderOf(const std::string& path) {
    const size_t separator = platform::LastSeparator(path);
    return separator == std::string::npos ? std::string() : path.substr(0, separator + 1);
}

// The file beside the source that becomes it, under a name of the program's own, made
// exclusively and owner-only; removed unless it took the source's place. Swapped with the
// source, its name holds the source until it is removed in turn.
class TemporaryFile {
public:
    TemporaryFile(platform::Durability durability, ITemporaryFileLog* log) : m_durability(durability), m_log(log) {}
    ~TemporaryFile() {
        m_file.Close();
        if (m_path.empty()) return;
        // A file that stays is still on the log, so the next job removes it.
        if (!m_bKept && !platform::RemoveFile(m_path)) return;
        if (m_log != nullptr) m_log->Gone(m_path);
    }
    TemporaryFile(const TemporaryFile&) = delete;
    TemporaryFile& operator=(const TemporaryFile&) = delete;

    // Made owner-only and exclusively, then given the source's owner and access rules before
    // any byte reaches it.
    int Create(const std::string& path, platform::File& source) {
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
    platform::File& File() { return m_file; }
    const std::string& Path() const { return m_path; }
    // The source's metadata, its data on the disk when it must be, and the handle closed,
    // so the file can replace the source.
    bool Finish(platform::File& source) {
        if (!m_file.TakeMetadataOf(source) || (m_durability != platform::Durability::Cached && !m_file.Flush()))
            return false;
        m_finished = m_file.Identity();
        return m_finished.valid && m_file.Close();
    }
    bool ReplaceSource(const std::string& source) {
        return m_bKept = platform::RenameOver(m_path, source, m_durability);
    }
    // Swaps this file with the source as read; its name then holds the source.
    platform::Exchange ExchangeWith(const std::string& source, const platform::FileIdentity& read) {
        if (m_log != nullptr) m_log->MayHold(m_path, read);
        return platform::ExchangeFiles(m_path, source, m_durability);
    }
    // Puts back what came out of ExchangeWith. Whatever this name holds afterwards stays
    // unless it is the finished file again.
    void ExchangeBack(const std::string& source) {
        m_bKept = platform::ExchangeFiles(m_path, source, m_durability) != platform::Exchange::Done ||
                  !platform::IdentityOf(m_path).SameFile(m_finished);
    }

private:
    // The log hears each name before the file exists, so no instant has a file it never heard of.
    bool CreateBeside(const std::string& source) {
        for (int attempt = 0; attempt < TEMP_NAME_TRIES; ++attempt) {
            const std::string name = platform::JoinPath(FolderOf(source), platform::NewOwnName(TEMP_KIND));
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

    platform::Durability m_durability;
    ITemporaryFileLog* m_log;
    std::string m_path;
    platform::File m_file;
    platform::FileIdentity m_finished;
    bool m_bKept = false;
};

// The finished file takes the source's place, unless the source was written to, replaced
// or given another name meanwhile: then it keeps what was done to it and stays as it is now.
// Swapped with the source in one step, the file that came out is checked once more: a save
// by rename, or a write, up to that step is never lost (but one whose last-write time was put
// back between the first check and the swap, which leaves only the change time, and the swap
// sets that). Where there is no such step, a save between the check and the rename still is.
int Replace(platform::File& source, const SourceState& read, TemporaryFile& temp, const std::string& path) {
    const int before = CheckSource(read, source.IdentityAtOpenedPath(path), StateOf(source));
    if (before != FC_OK) return before;
    switch (temp.ExchangeWith(path, read.identity)) {
    case platform::Exchange::Failed: return FC_REPLACE_ERROR;
    case platform::Exchange::Unsupported:
        // Windows renames over a file only once nobody holds it.
        source.Close();
        return temp.ReplaceSource(path) ? FC_OK : FC_REPLACE_ERROR;
    case platform::Exchange::Done: break;
    }
    const int after = CheckSource(read, platform::IdentityOf(temp.Path()), StateOf(source), Renamed::Yes);
    if (after != FC_OK) temp.ExchangeBack(path);
    return after;
}

}  // namespace

CFileCipher::CFileCipher() : m_nChunkSize(DEFAULT_CHUNK_SIZE) {}

bool CFileCipher::IsTemporaryName(const std::string& name) { return platform::IsOwnName(name, TEMP_KIND); }

CFileCipher::~CFileCipher() = default;

void CFileCipher::SetChunkSizeKB(int kb) {
    if (kb >= 1 && kb <= MAX_CHUNK_SIZE_KB) m_nChunkSize = kb * 1024;
}

int CFileCipher::CheckMemory() const {
    const uint64_t needed = 2 * static_cast<uint64_t>(m_nChunkSize) + BLOCK;
    return needed >= platform::AvailablePhysicalMemory() ? FC_LOW_MEMORY : FC_OK;
}

std::string CFileCipher::PasswordTag(const std::string& password) { return m_digest.MakeTag(password); }

int64_t CFileCipher::RunBytes(int64_t length) const {
    return std::max<int64_t>(1, std::min(length, RUN_CHUNKS * m_nChunkSize));
}

// Answers FC_ALREADY_ENCRYPTED, FC_NOT_ENCRYPTED or FC_SIGNATURE_MISMATCH from the first bytes,
// and the pad digits of a container when asked.
int CFileCipher::ProbeHeader(platform::File& source, int64_t length, const int signature[SIGNATURE_LENGTH],
                             PadDigits* pad) {
    uint8_t bytes[CONTAINER_HEADER_SIZE];
    const int64_t wanted = std::min<int64_t>(length, CONTAINER_HEADER_SIZE);
    if (!source.Seek(0) || source.Read(bytes, static_cast<size_t>(wanted)) != wanted) return FC_SOURCE_ERROR;
    return ProbeBytes(bytes, wanted, signature, pad);
}

int CFileCipher::ProbeBytes(const uint8_t* bytes, int64_t length, const int signature[SIGNATURE_LENGTH],
                            PadDigits* pad) {
    // Positions past the end match no field, so a short file is never a container.
    if (length < CONTAINER_HEADER_SIZE) return FC_NOT_ENCRYPTED;
    if (std::any_of(bytes, bytes + CONTAINER_HEADER_SIZE, IsAsciiLetter)) return FC_NOT_ENCRYPTED;
    if (std::memcmp(bytes + MAGIC_OFFSET, CONTAINER_MAGIC, sizeof CONTAINER_MAGIC) != 0) return FC_NOT_ENCRYPTED;
    for (int i = 0; i < SIGNATURE_LENGTH; ++i)
        if (bytes[i] != signature[i]) return FC_SIGNATURE_MISMATCH;
    if (pad != nullptr) {
        pad->tens = bytes[PAD_TENS_OFFSET];
        pad->units = bytes[PAD_UNITS_OFFSET];
    }
    return FC_ALREADY_ENCRYPTED;
}

bool CFileCipher::EndsLikePadding(platform::File& source, int64_t length) {
    uint8_t tail[BLOCK];
    return source.Seek(length - BLOCK) && source.Read(tail, BLOCK) == BLOCK && AllBytesEqual(tail, BLOCK, BLOCK);
}

int CFileCipher::EncryptFile(const std::string& path, const std::string& password,
                             const int signature[SIGNATURE_LENGTH], const std::string& trailer) {
    if (CheckMemory() != FC_OK) return FC_LOW_MEMORY;
    platform::File source;
    // Held against writers, renames and deletion for the whole seal where the system allows it.
    if (!source.Open(path, platform::OpenMode::Held)) return FC_SOURCE_ERROR;
    const SourceState read = StateOf(source);
    const int64_t length = read.identity.length;
    if (!read.Valid()) return FC_SOURCE_ERROR;

    const int probe = ProbeHeader(source, length, signature);
    if (probe == FC_SOURCE_ERROR) return FC_SOURCE_ERROR;
    const int sealable = Sealable(probe, signature, length, [&] { return EndsLikePadding(source, length); });
    if (sealable != FC_OK) return sealable;
    // Windows will not rename over a read-only file; refuse it everywhere before any work.
    if (platform::IsReadOnly(path)) return FC_REPLACE_ERROR;

    uint8_t header[CONTAINER_HEADER_SIZE];
    MakeHeader(signature, length, header);
    TemporaryFile temp(m_durability, m_temporaryLog);
    const int created = temp.Create(path, source);
    if (created != FC_OK) return created;
    if (!temp.File().Write(header, sizeof header)) return FC_WRITE_ERROR;
    const int sealed = SealBody(source, length, temp.File(), password);
    if (sealed != FC_OK) return sealed;
    if (!trailer.empty() && !temp.File().Write(trailer.data(), trailer.size())) return FC_WRITE_ERROR;
    if (!temp.Finish(source)) return FC_WRITE_ERROR;
    return Replace(source, read, temp, path);
}

template <typename EndsLikePaddingCheck>
int CFileCipher::Sealable(int probe, const int signature[SIGNATURE_LENGTH], int64_t length,
                          EndsLikePaddingCheck endsLikePadding) const {
    if (probe != FC_NOT_ENCRYPTED) return FC_ALREADY_ENCRYPTED;
    // A stored value outside 0..9 could never be recognised or unsealed again.
    if (!std::all_of(signature, signature + SIGNATURE_LENGTH, [](int v) { return v >= 0 && v <= 9; }))
        return FC_MALFORMED;
    if (length > 0 && length % m_nChunkSize == 0 && endsLikePadding()) return FC_AMBIGUOUS_LENGTH;
    return FC_OK;
}

void CFileCipher::MakeHeader(const int signature[SIGNATURE_LENGTH], int64_t length,
                             uint8_t header[CONTAINER_HEADER_SIZE]) {
    const int pad = BLOCK - static_cast<int>(length % BLOCK);
    for (int i = 0; i < SIGNATURE_LENGTH; ++i) header[i] = static_cast<uint8_t>(signature[i]);
    header[PAD_TENS_OFFSET] = static_cast<uint8_t>(pad / 10);
    header[PAD_UNITS_OFFSET] = static_cast<uint8_t>(pad % 10);
    std::memcpy(header + MAGIC_OFFSET, CONTAINER_MAGIC, sizeof CONTAINER_MAGIC);
}

int CFileCipher::SealBytes(const uint8_t* plain, size_t length, const std::string& password,
                           const int signature[SIGNATURE_LENGTH], std::vector<uint8_t>& sealed) {
    sealed.clear();
    if (CheckMemory() != FC_OK) return FC_LOW_MEMORY;
    const int64_t count = static_cast<int64_t>(length);
    const int probe = ProbeBytes(plain, count, signature);
    const int sealable =
        Sealable(probe, signature, count, [&] { return AllBytesEqual(plain + length - BLOCK, BLOCK, BLOCK); });
    if (sealable != FC_OK) return sealable;

    CChunkCipher cipher(m_nChunkSize);
    if (!InitCipher(cipher, CIPHER_ENCRYPT, PasswordTag(password))) return FC_CIPHER_ERROR;
    sealed.resize(CONTAINER_HEADER_SIZE + length + BLOCK);
    MakeHeader(signature, count, sealed.data());
    const int64_t sealedCount = cipher.Seal(plain, count, sealed.data() + CONTAINER_HEADER_SIZE);
    if (sealedCount < 0) return FC_CIPHER_ERROR;
    sealed.resize(CONTAINER_HEADER_SIZE + static_cast<size_t>(sealedCount));
    return FC_OK;
}

int CFileCipher::SealBody(platform::File& source, int64_t length, platform::File& target,
                          const std::string& password) {
    CChunkCipher cipher(m_nChunkSize);
    if (!InitCipher(cipher, CIPHER_ENCRYPT, PasswordTag(password))) return FC_CIPHER_ERROR;

    const int64_t runBytes = RunBytes(length);
    // Runs are whole pages (eight chunks of whole KiB), so every run keeps the placement.
    FileBuffer plain(runBytes, 0);
    FileBuffer sealed(runBytes + BLOCK, CONTAINER_HEADER_SIZE);
    if (!plain || !sealed) return FC_ALLOC_ERROR;

    if (!source.Seek(0)) return FC_SOURCE_ERROR;
    for (int64_t done = 0; done < length;) {
        const int64_t count = std::min(runBytes, length - done);
        if (source.Read(plain.get(), static_cast<size_t>(count)) != count) return FC_SOURCE_ERROR;
        const int64_t sealedCount = cipher.Seal(plain.get(), count, sealed.get());
        if (sealedCount < 0) return FC_CIPHER_ERROR;
        if (!target.Write(sealed.get(), static_cast<size_t>(sealedCount))) return FC_WRITE_ERROR;
        done += count;
        if (m_progress) m_progress(done, length);
    }
    return FC_OK;
}

int CFileCipher::DecryptFile(const std::string& path, const std::string& password,
                             const int signature[SIGNATURE_LENGTH], int64_t bodyEnd) {
    if (CheckMemory() != FC_OK) return FC_LOW_MEMORY;
    platform::File source;
    if (!source.Open(path, platform::OpenMode::Held)) return FC_SOURCE_ERROR;
    const SourceState read = StateOf(source);
    const int64_t fileLength = read.identity.length;
    if (!read.Valid()) return FC_SOURCE_ERROR;
    if (bodyEnd > fileLength) return FC_MALFORMED;
    const int64_t length = bodyEnd < 0 ? fileLength : bodyEnd;

    PadDigits digits;
    const int probe = ProbeHeader(source, length, signature, &digits);
    if (probe != FC_ALREADY_ENCRYPTED) return probe;
    const int64_t bodyLength = length - CONTAINER_HEADER_SIZE;
    const int pad = PadOf(digits, bodyLength);
    if (pad < 0) return FC_MALFORMED;
    if (platform::IsReadOnly(path)) return FC_REPLACE_ERROR;

    TemporaryFile temp(m_durability, m_temporaryLog);
    const int created = temp.Create(path, source);
    if (created != FC_OK) return created;
    const int unsealed = UnsealBody(source, bodyLength, pad, temp.File(), password);
    if (unsealed != FC_OK) return unsealed;
    if (!temp.Finish(source)) return FC_WRITE_ERROR;
    return Replace(source, read, temp, path);
}

int CFileCipher::PadOf(const PadDigits& digits, int64_t bodyLength) {
    const int pad = digits.tens * 10 + digits.units;
    // The encryptor writes P in 1..16, whole blocks, and P = 16 for an empty file.
    const bool validPad = digits.tens <= 1 && digits.units <= 9 && pad >= 1 && pad <= BLOCK;
    if (!validPad || bodyLength % BLOCK != 0 || (bodyLength == 0 && pad != BLOCK)) return -1;
    return pad;
}

// A partial last chunk, or P < 16, always carries padding. A body of whole chunks with P = 16
// carries it only when the plain length was 16 short of a chunk boundary, and then the last 16
// plain bytes are sixteen 0x10 bytes (the encryptor refuses the other such files).
bool CFileCipher::PaddingRequired(int64_t bodyLength, int pad) const {
    return bodyLength % m_nChunkSize != 0 || pad < BLOCK;
}

// How many of the last run's `count` plain bytes are content; -1 when padding is missing.
int64_t CFileCipher::LastRunKept(const uint8_t* plain, int64_t count, int pad, bool paddingRequired) {
    const bool padded = AllBytesEqual(plain + count - pad, pad, pad);
    if (paddingRequired && !padded) return -1;
    return padded ? count - pad : count;
}

int CFileCipher::UnsealBytes(const uint8_t* container, size_t length, const std::string& password,
                             const int signature[SIGNATURE_LENGTH], std::vector<uint8_t>& plain) {
    plain.clear();
    if (CheckMemory() != FC_OK) return FC_LOW_MEMORY;
    PadDigits digits;
    const int probe = ProbeBytes(container, static_cast<int64_t>(length), signature, &digits);
    if (probe != FC_ALREADY_ENCRYPTED) return probe;
    const int64_t bodyLength = static_cast<int64_t>(length) - CONTAINER_HEADER_SIZE;
    const int pad = PadOf(digits, bodyLength);
    if (pad < 0) return FC_MALFORMED;
    if (bodyLength == 0) return FC_OK;

    CChunkCipher cipher(m_nChunkSize);
    if (!InitCipher(cipher, CIPHER_DECRYPT, PasswordTag(password))) return FC_CIPHER_ERROR;
    plain.resize(static_cast<size_t>(bodyLength));
    if (cipher.Unseal(container + CONTAINER_HEADER_SIZE, bodyLength, plain.data()) != CIPHER_OK) {
        plain.clear();
        return FC_CIPHER_ERROR;
    }
    const int64_t kept = LastRunKept(plain.data(), bodyLength, pad, PaddingRequired(bodyLength, pad));
    if (kept < 0) {
        plain.clear();
        return FC_MALFORMED;
    }
    plain.resize(static_cast<size_t>(kept));
    return FC_OK;
}

int CFileCipher::UnsealBody(platform::File& source, int64_t bodyLength, int pad, platform::File& target,
                            const std::string& password) {
    CChunkCipher cipher(m_nChunkSize);
    if (!InitCipher(cipher, CIPHER_DECRYPT, PasswordTag(password))) return FC_CIPHER_ERROR;

    const int64_t runBytes = RunBytes(bodyLength);
    FileBuffer body(runBytes, CONTAINER_HEADER_SIZE);
    FileBuffer plain(runBytes, 0);
    if (!body || !plain) return FC_ALLOC_ERROR;

    const bool paddingRequired = PaddingRequired(bodyLength, pad);
    if (!source.Seek(CONTAINER_HEADER_SIZE)) return FC_SOURCE_ERROR;
    for (int64_t done = 0; done < bodyLength;) {
        const int64_t count = std::min(runBytes, bodyLength - done);
        if (source.Read(body.get(), static_cast<size_t>(count)) != count) return FC_SOURCE_ERROR;
        if (cipher.Unseal(body.get(), count, plain.get()) != CIPHER_OK) return FC_CIPHER_ERROR;
        done += count;
        const int64_t keep = done == bodyLength ? LastRunKept(plain.get(), count, pad, paddingRequired) : count;
        if (keep < 0) return FC_MALFORMED;
        if (!target.Write(plain.get(), static_cast<size_t>(keep))) return FC_WRITE_ERROR;
        if (m_progress) m_progress(done, bodyLength);
    }
    return FC_OK;
}

std::string CFileCipher::ReadSignature(const std::string& path) {
    platform::File file;
    if (!file.Open(path, platform::OpenMode::Read)) return std::string();
    uint8_t bytes[SIGNATURE_LENGTH];
    if (file.Read(bytes, SIGNATURE_LENGTH) != SIGNATURE_LENGTH) return std::string();
    return SignatureOf(bytes, SIGNATURE_LENGTH);
}

std::string CFileCipher::SignatureOf(const uint8_t* bytes, size_t length) {
    if (length < static_cast<size_t>(SIGNATURE_LENGTH)) return std::string();
    std::string text;
    for (const uint8_t* value = bytes; value != bytes + SIGNATURE_LENGTH; ++value) {
        if (IsAsciiLetter(*value) || *value > 100) return std::string();
        text += std::to_string(*value);
    }
    return text;
}
