#pragma once
// The whole-file container: a 25-byte header, then AES-256-CBC chunks that each
// restart at the zero vector. Seals and unseals a file in place through a temporary file
// beside it, under a name of the program's own (IsTemporaryName), or bytes held in memory.
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "crypto/block_cipher.h"
#include "crypto/password_digest.h"
#include "platform/fs.h"

namespace platform {
class File;
}

enum {
    FC_OK = 0,
    FC_SOURCE_ERROR = 1,
    FC_DEST_ERROR = 2,
    FC_LOW_MEMORY = 3,
    FC_ALREADY_ENCRYPTED = 5,
    FC_NOT_ENCRYPTED = 6,
    FC_CIPHER_ERROR = 7,
    FC_ALLOC_ERROR = 8,
    FC_SIGNATURE_MISMATCH = 9,
    FC_AMBIGUOUS_LENGTH = 10,    // see EncryptFile
    FC_MALFORMED = 11,           // a header or body the encryptor never writes
    FC_WRITE_ERROR = 12,         // the temporary file could not be fully written or flushed
    FC_REPLACE_ERROR = 13,       // the finished file could not take the source's name
    FC_SOURCE_CHANGED = 14,      // the source was written to, or replaced, while it was processed
    // The new file could not be given the source's owner, group, access list or extended
    // attributes: the source is left as it is.
    FC_OWNER_NOT_KEPT = 15,
    FC_GROUP_NOT_KEPT = 16,
    FC_ACCESS_LIST_NOT_KEPT = 17,
    FC_ATTRIBUTES_NOT_KEPT = 18,
    FC_HARD_LINKED = 19  // the source gained a second name while it was processed: left as it is
};

const int SIGNATURE_LENGTH = 19;
const int CONTAINER_HEADER_SIZE = 25;
const int CHUNK_SIZE_KB = 175;  // 179200 bytes, the size every stored file uses

// Hears of each temporary file the engine makes beside a source: its name before the file
// is made, which file it is once made (before any byte reaches it), that the name may hold
// the source as read instead (swapped with it, until that is removed), and when it is gone
// again (removed, in the source's place, or never made). A file it heard of and was never
// told gone is the leftover of a job that was killed, or whose removal failed.
class ITemporaryFileLog {
public:
    virtual ~ITemporaryFileLog() = default;
    virtual void Making(const std::string& path) = 0;
    virtual void Made(const std::string& path, platform::File& file) = 0;
    virtual void MayHold(const std::string& path, const platform::FileIdentity& source) = 0;
    virtual void Gone(const std::string& path) = 0;
};

class CFileCipher {
public:
    CFileCipher();
    virtual ~CFileCipher();

    // Sizes outside 1 .. 65536 KiB are ignored.
    void SetChunkSizeKB(int kb);
    // OnDisk (the default): a finished file is on the disk before it replaces the source.
    // Cached suits a working copy that its job makes again after any interruption.
    void SetDurability(platform::Durability durability) { m_durability = durability; }
    // Heard after each run of chunks a body goes through: the body's bytes done and its total.
    using Progress = std::function<void(int64_t done, int64_t total)>;
    void SetProgress(Progress progress) { m_progress = std::move(progress); }
    // Told of every temporary file; none by default.
    void SetTemporaryFileLog(ITemporaryFileLog* log) { m_temporaryLog = log; }
    // The file a caller checked: a path that leads to another file by the time it is opened
    // is refused with FC_SOURCE_CHANGED. None by default.
    void ExpectFile(const platform::FileIdentity& file) { m_expected = file; }
    // A plain file whose length is a non-zero multiple of the chunk size and whose last
    // 16 bytes are all 0x10 cannot be told apart from a padded one: FC_AMBIGUOUS_LENGTH.
    // A read-only source is refused with FC_REPLACE_ERROR after the header checks and before any
    // work: the caller clears the attribute first.
    // `trailer` is written after the body inside the temporary file, so it replaces
    // the source in the same step as the container.
    int EncryptFile(const std::string& path, const std::string& password, const int signature[SIGNATURE_LENGTH],
                    const std::string& trailer = std::string());
    // The same over `source`, the file at path open already and held as a Held open holds it
    // (opened so, or for update): a caller that looked at it first need not open it again.
    int EncryptOpenFile(platform::File& source, const std::string& path, const std::string& password,
                        const int signature[SIGNATURE_LENGTH], const std::string& trailer = std::string());
    // The container of `length` plain bytes held in memory: the bytes EncryptFile gives a file
    // holding them (without a trailer), with its refusals but those of the file itself.
    int SealBytes(const uint8_t* plain, size_t length, const std::string& password,
                  const int signature[SIGNATURE_LENGTH], std::vector<uint8_t>& sealed);
    // A container held in memory unsealed as DecryptFile unseals a file holding it.
    int UnsealBytes(const uint8_t* container, size_t length, const std::string& password,
                    const int signature[SIGNATURE_LENGTH], std::vector<uint8_t>& plain);
    // Unseals the first `bodyEnd` bytes of path (-1: all of it) in place.
    int DecryptFile(const std::string& path, const std::string& password, const int signature[SIGNATURE_LENGTH],
                    int64_t bodyEnd = -1);
    int DecryptOpenFile(platform::File& source, const std::string& path, const std::string& password,
                        const int signature[SIGNATURE_LENGTH], int64_t bodyEnd = -1);
    // 19 decimal digits, or empty when the file does not start like a container.
    std::string ReadSignature(const std::string& path);
    // The same from the first bytes of a container in memory.
    static std::string SignatureOf(const uint8_t* bytes, size_t length);
    std::string PasswordTag(const std::string& password);
    int CheckMemory() const;
    // Whether a name is one the engine gives its temporary files: a leftover of a killed job.
    static bool IsTemporaryName(const std::string& name);

private:
    // The two digits of the pad length in a container's header.
    struct PadDigits {
        int tens = 0;
        int units = 0;
    };
    int ProbeHeader(platform::File& source, int64_t length, const int signature[SIGNATURE_LENGTH],
                    PadDigits* pad = nullptr);
    static int ProbeBytes(const uint8_t* bytes, int64_t length, const int signature[SIGNATURE_LENGTH],
                          PadDigits* pad = nullptr);
    bool EndsLikePadding(platform::File& source, int64_t length);
    // FC_OK, or why plain bytes of this length and start (probe) are not sealed.
    template <typename EndsLikePaddingCheck>
    int Sealable(int probe, const int signature[SIGNATURE_LENGTH], int64_t length,
                 EndsLikePaddingCheck endsLikePadding) const;
    static void MakeHeader(const int signature[SIGNATURE_LENGTH], int64_t length,
                           uint8_t header[CONTAINER_HEADER_SIZE]);
    // The pad length a header's digits give for a body of this length; -1 when malformed.
    static int PadOf(const PadDigits& digits, int64_t bodyLength);
    bool PaddingRequired(int64_t bodyLength, int pad) const;
    static int64_t LastRunKept(const uint8_t* plain, int64_t count, int pad, bool paddingRequired);
    int SealBody(platform::File& source, int64_t length, platform::File& target, const std::string& password);
    int UnsealBody(platform::File& source, int64_t bodyLength, int pad, platform::File& target,
                   const std::string& password);
    int64_t RunBytes(int64_t length) const;

    int m_nChunkSize;
    platform::Durability m_durability = platform::Durability::OnDisk;
    CPasswordDigest m_digest;
    Progress m_progress;
    ITemporaryFileLog* m_temporaryLog = nullptr;
    platform::FileIdentity m_expected;
};
