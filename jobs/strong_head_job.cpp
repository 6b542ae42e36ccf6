// The strong container's head form: the first HEAD_SIZE bytes of a large file, gzip-compressed
// and sealed, written over the head in place. The journal of the write holds only sealed bytes:
// the sealed head an encryption writes (finished forward), or the one a decryption replaces
// (put back).
#include <vector>

#include "crypto/strong_container.h"
#include "gz/gzip_blocks.h"
#include "jobs/crypt_jobs.h"
#include "jobs/head_read.h"
#include "platform/secret_bytes.h"

namespace {

// The longest member that fits sealed beside the header: one this long takes five chunks.
const size_t STRONG_MEMBER_MAX = STRONG_HEAD_SIZE - STRONG_HEADER_SIZE - 5 * STRONG_TAG_SIZE;

// Plain bytes of a head, wiped when they go.
struct PlainBytes {
    explicit PlainBytes(size_t length = 0) : bytes(length) {}
    ~PlainBytes() {
        if (!bytes.empty()) platform::WipeSecret(bytes.data(), bytes.size());
    }
    PlainBytes(const PlainBytes&) = delete;
    PlainBytes& operator=(const PlainBytes&) = delete;
    std::vector<uint8_t> bytes;
};

}  // namespace

int CCryptJobs::SealStrongHead(const std::string& path, CStrongBatch& batch, const platform::FileTimes& times) {
    PlainBytes original(HEAD_SIZE);
    platform::FileIdentity read;
    if (!ReadHead(path, original.bytes, read)) return SC_READ_ERROR;
    PlainBytes member;
    if (!GzipFitting(original.bytes.data(), HEAD_SIZE, STRONG_MEMBER_MAX, member.bytes)) return SC_CIPHER_ERROR;
    std::vector<uint8_t> head;
    const int code = CStrongContainer(batch).SealHead(member.bytes.data(), member.bytes.size(),
                                                      static_cast<uint64_t>(read.length), head);
    if (code != SC_OK) return code;
    return WriteHead(path, head.data(), original.bytes.data(), read, times, true) ? SC_OK : SC_WRITE_ERROR;
}

int CCryptJobs::OpenStrongHead(const std::string& path, CStrongBatch& batch, const platform::FileTimes& times) {
    std::vector<uint8_t> sealed(HEAD_SIZE);
    platform::FileIdentity read;
    if (!ReadHead(path, sealed, read)) return SC_READ_ERROR;
    PlainBytes member;
    const int code = CStrongContainer(batch).OpenHead(sealed.data(), HEAD_SIZE, static_cast<uint64_t>(read.length),
                                                      member.bytes);
    if (code != SC_OK) return code;
    // One member that ends exactly where the sealed bytes do and gives exactly the head.
    PlainBytes content(HEAD_SIZE);
    if (!GunzipOneMember(member.bytes.data(), member.bytes.size(), content.bytes.data(), HEAD_SIZE)) return SC_DAMAGED;
    return WriteHead(path, content.bytes.data(), sealed.data(), read, times) ? SC_OK : SC_WRITE_ERROR;
}
