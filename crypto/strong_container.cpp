/*
 * Seals plain bytes into the container and opens them again, either from file to file or within a
 * head held in memory. Sealing gets the batch's master key, derives two keys for the one file from
 * it, writes a header with its MAC, then seals chunk after chunk. Opening runs the same path
 * backwards: public checks, master key, header MAC, then the tag of each chunk. Both sides must
 * agree on chunk order and on which chunk is last, since index and last flag go into every chunk
 * call.
 */
#include "crypto/strong_container.h"

#include <algorithm>
#include <cstring>

#include "crypto/strong_primitives.h"
#include "platform/file.h"
#include "platform/secret_bytes.h"

namespace {

// Goes into the derivation of each file's keys, without its terminating zero. If it changed,
// containers sealed before would fail their header MAC and be reported as a wrong password.
const char KEY_INFO[] = "ostrilan strong v1";

// The two keys of one file, wiped when it is done.
struct FileKeys {
    uint8_t encryption[32];
    uint8_t mac[32];
    ~FileKeys() { platform::WipeSecret(this, sizeof *this); }
};

// Draws 64 bytes in one HKDF call and splits them: the first 32 encrypt, the last 32 key the
// header MAC. The keys mean nothing when this returns false.
bool DeriveFileKeys(const GcryptApi& api, const uint8_t* masterKey, const uint8_t fileSalt[FILE_SALT_SIZE],
                    FileKeys& keys) {
    uint8_t both[64];
    const bool ok = HkdfSha256(api, masterKey, MASTER_KEY_SIZE, fileSalt, FILE_SALT_SIZE, KEY_INFO,
                               sizeof KEY_INFO - 1, both, sizeof both);
    std::memcpy(keys.encryption, both, 32);
    std::memcpy(keys.mac, both + 32, 32);
    platform::WipeSecret(both, sizeof both);
    return ok;
}

// A chunk's buffer, wiped when it is done: it held plain bytes.
class ChunkBuffer {
public:
    ChunkBuffer() : m_bytes(STRONG_CHUNK_SIZE + STRONG_TAG_SIZE) {}
    ~ChunkBuffer() { platform::WipeSecret(m_bytes.data(), m_bytes.size()); }
    uint8_t* Data() { return m_bytes.data(); }

private:
    std::vector<uint8_t> m_bytes;
};

// Every chunk is full except perhaps the last: 400000 plain bytes give 179200, 179200 and 41600.
// The index must be below the chunk count, or the subtraction wraps around.
size_t ChunkLength(uint64_t index, uint64_t plainLength) {
    return static_cast<size_t>(std::min<uint64_t>(STRONG_CHUNK_SIZE, plainLength - index * STRONG_CHUNK_SIZE));
}

// A short read counts as a failure just like a read error, because the lengths were settled
// beforehand.
bool ReadExactly(platform::File& file, uint8_t* buffer, size_t n) {
    return file.Read(buffer, n) == static_cast<int64_t>(n);
}

}  // namespace

// The magic is tested before the size, so a short file of another kind is SC_NOT_STRONG, while 50
// bytes that start with the magic are SC_DAMAGED.
int CStrongContainer::Inspect(const uint8_t* bytes, uint64_t available, uint64_t fileLength, StrongHeader& header) {
    if (!HasStrongMagic(bytes, available)) return SC_NOT_STRONG;
    if (available < STRONG_HEADER_SIZE) return SC_DAMAGED;
    const int parsed = ParseStrongHeader(bytes, header);
    if (parsed != SC_OK) return parsed;
    return CheckStrongLengths(header, fileLength);
}

// The caller must set the form and both lengths beforehand, because the MAC made here covers them.
int CStrongContainer::BeginSeal(StrongHeader& header, uint8_t headerBytes[STRONG_HEADER_SIZE], CGcmChunks& chunks) {
    const uint8_t* kdfSalt = nullptr;
    const uint8_t* masterKey = nullptr;
    const int keyed = m_batch.SealingKey(kdfSalt, masterKey);
    if (keyed != SC_OK) return keyed;
    header.kdf = WRITTEN_KDF;
    std::memcpy(header.kdfSalt, kdfSalt, KDF_SALT_SIZE);
    // The master key is shared by the whole batch; this salt is what gives each file its own pair
    // of keys.
    if (!platform::FillSystemRandom(header.fileSalt, FILE_SALT_SIZE)) return SC_NO_RANDOM;
    const GcryptApi& api = *m_batch.Api();
    FileKeys keys;
    if (!DeriveFileKeys(api, masterKey, header.fileSalt, keys)) return SC_CIPHER_ERROR;
    // Written twice: first to lay out the 96 bytes the MAC is computed over, then again to put the
    // finished MAC behind them. The MAC field lies outside those 96 bytes, so its earlier content
    // does not matter.
    header.Write(headerBytes);
    if (!HmacSha256(api, keys.mac, sizeof keys.mac, headerBytes, STRONG_MACED_SIZE, nullptr, 0, header.mac))
        return SC_CIPHER_ERROR;
    header.Write(headerBytes);
    return chunks.Init(keys.encryption, header.mac) ? SC_OK : SC_CIPHER_ERROR;
}

int CStrongContainer::BeginOpen(const StrongHeader& header, const uint8_t headerBytes[STRONG_HEADER_SIZE],
                                CGcmChunks& chunks) {
    const uint8_t* masterKey = nullptr;
    const int keyed = m_batch.OpeningKey(header, masterKey);
    if (keyed != SC_OK) return keyed;
    const GcryptApi& api = *m_batch.Api();
    FileKeys keys;
    uint8_t mac[HEADER_MAC_SIZE];
    // The MAC is taken over the bytes as read, not over a header written anew from the parsed
    // fields.
    if (!DeriveFileKeys(api, masterKey, header.fileSalt, keys) ||
        !HmacSha256(api, keys.mac, sizeof keys.mac, headerBytes, STRONG_MACED_SIZE, nullptr, 0, mac))
        return SC_CIPHER_ERROR;
    // A wrong password and an altered header look the same here. Only this mismatch counts towards
    // stopping the batch; a failure of the library above does not.
    if (!SameBytesConstantTime(mac, header.mac, HEADER_MAC_SIZE)) {
        m_batch.CountWrongPassword(header);
        return SC_WRONG_PASSWORD;
    }
    return chunks.Init(keys.encryption, header.mac) ? SC_OK : SC_CIPHER_ERROR;
}

int CStrongContainer::SealFile(platform::File& source, uint64_t length, platform::File& target) {
    if (!m_batch.Api()) return SC_DLL_MISSING;
    if (length == 0) return SC_EMPTY_FILE;
    StrongHeader header;
    header.form = STRONG_WHOLE_FILE;
    header.sealedLength = length;
    uint8_t headerBytes[STRONG_HEADER_SIZE];
    CGcmChunks chunks(*m_batch.Api());
    const int begun = BeginSeal(header, headerBytes, chunks);
    if (begun != SC_OK) return begun;
    if (!target.Write(headerBytes, sizeof headerBytes)) return SC_WRITE_ERROR;
    ChunkBuffer buffer;
    const uint64_t count = StrongChunkCount(length);
    for (uint64_t i = 0; i < count; ++i) {
        const size_t n = ChunkLength(i, length);
        if (!ReadExactly(source, buffer.Data(), n)) return SC_READ_ERROR;
        // Sealed in place with the tag placed right behind the chunk, so one write of n + 16 bytes
        // stores both.
        if (!chunks.Seal(i, i + 1 == count, buffer.Data(), n, buffer.Data() + n)) return SC_CIPHER_ERROR;
        if (!target.Write(buffer.Data(), n + STRONG_TAG_SIZE)) return SC_WRITE_ERROR;
    }
    return SC_OK;
}

// The header is inspected before the library is asked for, so a file that is no container is told
// so even when libgcrypt is missing.
int CStrongContainer::OpenFile(platform::File& source, uint64_t length, platform::File& target) {
    uint8_t headerBytes[STRONG_HEADER_SIZE];
    const int64_t got = source.Read(headerBytes, sizeof headerBytes);
    if (got < 0) return SC_READ_ERROR;
    StrongHeader header;
    const int inspected = Inspect(headerBytes, static_cast<uint64_t>(got), length, header);
    if (inspected != SC_OK) return inspected;
    if (header.form != STRONG_WHOLE_FILE) return SC_OTHER_FORM;
    if (!m_batch.Api()) return SC_DLL_MISSING;
    CGcmChunks chunks(*m_batch.Api());
    const int begun = BeginOpen(header, headerBytes, chunks);
    if (begun != SC_OK) return begun;
    ChunkBuffer buffer;
    const uint64_t count = StrongChunkCount(header.sealedLength);
    for (uint64_t i = 0; i < count; ++i) {
        const size_t n = ChunkLength(i, header.sealedLength);
        if (!ReadExactly(source, buffer.Data(), n + STRONG_TAG_SIZE)) return SC_READ_ERROR;
        // The tag is checked before this chunk is written, but earlier chunks are in the target
        // already, so a failure here leaves a partial file.
        if (!chunks.Open(i, i + 1 == count, buffer.Data(), n, buffer.Data() + n)) return SC_DAMAGED;
        if (!target.Write(buffer.Data(), n)) return SC_WRITE_ERROR;
    }
    return SC_OK;
}

int CStrongContainer::SealHead(const uint8_t* plain, uint64_t length, uint64_t fileLength,
                               std::vector<uint8_t>& head) {
    if (!m_batch.Api()) return SC_DLL_MISSING;
    if (length == 0) return SC_EMPTY_FILE;
    if (!FitsStrongHead(length) || fileLength <= STRONG_HEAD_SIZE) return SC_HEAD_DOES_NOT_FIT;
    StrongHeader header;
    header.form = STRONG_HEAD;
    header.sealedLength = length;
    header.fileLength = fileLength;
    // Starts as zeros at full size, so whatever the chunks do not fill is the zero run that
    // OpenHead demands.
    std::vector<uint8_t> sealed(STRONG_HEAD_SIZE, 0);
    CGcmChunks chunks(*m_batch.Api());
    const int begun = BeginSeal(header, sealed.data(), chunks);
    if (begun != SC_OK) return begun;
    const uint64_t count = StrongChunkCount(length);
    uint8_t* at = sealed.data() + STRONG_HEADER_SIZE;
    for (uint64_t i = 0; i < count; ++i) {
        const size_t n = ChunkLength(i, length);
        std::memcpy(at, plain + i * STRONG_CHUNK_SIZE, n);
        if (!chunks.Seal(i, i + 1 == count, at, n, at + n)) return SC_CIPHER_ERROR;
        at += n + STRONG_TAG_SIZE;
    }
    // The caller's vector changes only on success; a failure above leaves it as it was.
    head.swap(sealed);
    return SC_OK;
}

int CStrongContainer::OpenHead(const uint8_t* head, uint64_t headLength, uint64_t fileLength,
                               std::vector<uint8_t>& plain) {
    StrongHeader header;
    const int inspected = Inspect(head, headLength, fileLength, header);
    if (inspected != SC_OK) return inspected;
    if (header.form != STRONG_HEAD) return SC_OTHER_FORM;
    if (headLength < STRONG_HEAD_SIZE) return SC_DAMAGED;
    // For 400000 plain bytes in 3 chunks this is 128 + 400000 + 48 = 400176, and every byte from
    // there to 768000 must be zero. Inspect has already made sure that the end lies within the
    // head. Neither the header MAC nor a chunk tag covers this run, so it is checked on its own.
    const uint64_t end = STRONG_HEADER_SIZE + StrongSealedLength(header.sealedLength);
    if (std::any_of(head + end, head + STRONG_HEAD_SIZE, [](uint8_t b) { return b != 0; })) return SC_DAMAGED;
    if (!m_batch.Api()) return SC_DLL_MISSING;
    CGcmChunks chunks(*m_batch.Api());
    const int begun = BeginOpen(header, head, chunks);
    if (begun != SC_OK) return begun;
    std::vector<uint8_t> opened(static_cast<size_t>(header.sealedLength));
    ChunkBuffer buffer;
    const uint64_t count = StrongChunkCount(header.sealedLength);
    const uint8_t* at = head + STRONG_HEADER_SIZE;
    for (uint64_t i = 0; i < count; ++i) {
        const size_t n = ChunkLength(i, header.sealedLength);
        // Chunks are opened in place and the head is read-only, so each one is copied first; its
        // tag is read straight from the head.
        std::memcpy(buffer.Data(), at, n);
        if (!chunks.Open(i, i + 1 == count, buffer.Data(), n, at + n)) {
            // Chunks opened before the bad one have left plain bytes here, which must not outlive
            // the failure.
            platform::WipeSecret(opened.data(), opened.size());
            return SC_DAMAGED;
        }
        std::memcpy(opened.data() + i * STRONG_CHUNK_SIZE, buffer.Data(), n);
        at += n + STRONG_TAG_SIZE;
    }
    plain.swap(opened);
    return SC_OK;
}
