#pragma once
// The strong container's 128-byte header: its fields, and the checks a reader makes from the
// header and the file's length alone, before any key is derived.
#include <cstddef>
#include <cstdint>

#include "crypto/strong_result.h"

const uint8_t STRONG_MAGIC[8] = {'#', '0', '0', '1', '1', '-', '2', '#'};
const size_t STRONG_HEADER_SIZE = 128;
const size_t STRONG_MACED_SIZE = 96;  // the bytes the header MAC covers
const uint64_t STRONG_CHUNK_SIZE = 179200;
const uint64_t STRONG_TAG_SIZE = 16;
const uint64_t STRONG_HEAD_SIZE = 768000;
const size_t KDF_SALT_SIZE = 16;
const size_t FILE_SALT_SIZE = 32;
const size_t MASTER_KEY_SIZE = 32;
const size_t HEADER_MAC_SIZE = 32;

enum StrongForm : uint8_t { STRONG_WHOLE_FILE = 1, STRONG_HEAD = 2 };

struct KdfParameters {
    uint8_t memoryLog2;  // memory of 2^memoryLog2 KiB
    uint8_t passes;
    uint8_t lanes;
    bool operator==(const KdfParameters& other) const {
        return memoryLog2 == other.memoryLog2 && passes == other.passes && lanes == other.lanes;
    }
};
// What the writer always uses: 256 MiB, 3 passes, 4 lanes.
const KdfParameters WRITTEN_KDF = {18, 3, 4};

struct StrongHeader {
    uint8_t form = STRONG_WHOLE_FILE;
    KdfParameters kdf = WRITTEN_KDF;
    uint8_t kdfSalt[KDF_SALT_SIZE] = {};
    uint8_t fileSalt[FILE_SALT_SIZE] = {};
    uint64_t sealedLength = 0;  // L: the plain bytes sealed
    uint64_t fileLength = 0;    // N: the head form's file length, 0 in the whole form
    uint8_t mac[HEADER_MAC_SIZE] = {};

    // All 128 bytes, the MAC as it is held here.
    void Write(uint8_t bytes[STRONG_HEADER_SIZE]) const;
};

// Whether bytes start with the container's magic.
bool HasStrongMagic(const uint8_t* bytes, size_t length);
// The fields of a header that starts with the magic: SC_OK, or SC_UNSUPPORTED for a version,
// algorithm, form, reserved byte or KDF parameter this reader does not take.
int ParseStrongHeader(const uint8_t bytes[STRONG_HEADER_SIZE], StrongHeader& header);
// SC_OK, or SC_DAMAGED when the lengths do not fit a file of this length. The head form's run
// of zeros after its chunks is left to the reader of the head.
int CheckStrongLengths(const StrongHeader& header, uint64_t fileLength);

// Chunks of L plain bytes (L >= 1), and the bytes they take sealed with their tags.
uint64_t StrongChunkCount(uint64_t plainLength);
uint64_t StrongSealedLength(uint64_t plainLength);
// Whether a head form's plain bytes of this length fit the 768000-byte head.
bool FitsStrongHead(uint64_t plainLength);
