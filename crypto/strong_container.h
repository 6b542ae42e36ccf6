#pragma once
// The strong container in both forms. Whole file: a stream from the source to a target file
// the caller made and later puts in the source's place. Head form: the head held in memory.
// A reader checks everything public before it asks for a key, then the header MAC, then each
// chunk's tag before any of its plain bytes leave. Buffers hold one chunk, never the file.
#include <cstdint>
#include <vector>

#include "crypto/gcm_chunks.h"
#include "crypto/strong_batch.h"
#include "crypto/strong_header.h"

namespace platform {
class File;
}

class CStrongContainer {
public:
    explicit CStrongContainer(CStrongBatch& batch) : m_batch(batch) {}

    // Seals `length` bytes of source (from its current position) into target (at its current
    // position) as a whole-form container.
    int SealFile(platform::File& source, uint64_t length, platform::File& target);
    // Opens a whole-form container of `length` bytes (source at its start) into target. On
    // anything but SC_OK the target holds bytes that must be thrown away. A head-form file
    // is SC_OTHER_FORM here, and a whole-form one in OpenHead.
    int OpenFile(platform::File& source, uint64_t length, platform::File& target);

    // The 768000 bytes that take the place of a file's head: `length` plain bytes (the head's
    // gzip member) sealed in the head form of a file of `fileLength` bytes.
    // SC_HEAD_DOES_NOT_FIT before any key or salt is drawn when they do not fit.
    int SealHead(const uint8_t* plain, uint64_t length, uint64_t fileLength, std::vector<uint8_t>& head);
    // The plain bytes of a head-form file's first `headLength` bytes (768000 unless damaged).
    int OpenHead(const uint8_t* head, uint64_t headLength, uint64_t fileLength, std::vector<uint8_t>& plain);

    // The checks of a header read from a file of this length, made before any key: the magic
    // (SC_NOT_STRONG), the fields (SC_UNSUPPORTED), then the lengths (SC_DAMAGED).
    static int Inspect(const uint8_t* bytes, uint64_t available, uint64_t fileLength, StrongHeader& header);

private:
    // A fresh file salt, the header with its MAC, and the chunks keyed for sealing.
    int BeginSeal(StrongHeader& header, uint8_t headerBytes[STRONG_HEADER_SIZE], CGcmChunks& chunks);
    // The header MAC checked under the password's key, and the chunks keyed for opening.
    int BeginOpen(const StrongHeader& header, const uint8_t headerBytes[STRONG_HEADER_SIZE], CGcmChunks& chunks);

    CStrongBatch& m_batch;
};
