/*
 * Lays out the container's 128-byte header and reads it back, and does the arithmetic that ties
 * its lengths to the file's size. Parsing accepts only the fixed codes and bounded parameters, and
 * leaves the lengths to a separate check, which needs the parsed header and the real file length.
 * Writer and reader share the offsets and the size functions, so a change to either alters the
 * format.
 */
#include "crypto/strong_header.h"

#include <cstring>

namespace {

const uint8_t VERSION = 1;
const uint8_t KDF_ARGON2ID = 1;
const uint8_t AEAD_AES256_GCM = 1;
const uint8_t CHUNK_CODE_179200 = 1;

// Everything before offset 96 falls under the header MAC, which starts exactly there; a field
// moved behind it would go unprotected.
const size_t VERSION_OFFSET = 8, FORM_OFFSET = 9, KDF_OFFSET = 10, AEAD_OFFSET = 11, MEMORY_OFFSET = 12,
             PASSES_OFFSET = 13, LANES_OFFSET = 14, CHUNK_OFFSET = 15, RESERVED_OFFSET = 16, KDF_SALT_OFFSET = 24,
             FILE_SALT_OFFSET = 40, SEALED_LENGTH_OFFSET = 72, FILE_LENGTH_OFFSET = 80, RESERVED2_OFFSET = 88,
             MAC_OFFSET = 96;

// Lowest byte first, whatever the machine's own order: 0x0102 is stored as 02 01 and six zeros.
void PutLe64(uint8_t* at, uint64_t value) {
    for (int i = 0; i < 8; ++i) at[i] = static_cast<uint8_t>(value >> (8 * i));
}

uint64_t GetLe64(const uint8_t* at) {
    uint64_t value = 0;
    for (int i = 7; i >= 0; --i) value = value << 8 | at[i];
    return value;
}

bool AllZero(const uint8_t* at, size_t n) {
    for (size_t i = 0; i < n; ++i)
        if (at[i]) return false;
    return true;
}

}  // namespace

void StrongHeader::Write(uint8_t bytes[STRONG_HEADER_SIZE]) const {
    // Also clears the two reserved runs, which the parser requires to be zero.
    std::memset(bytes, 0, STRONG_HEADER_SIZE);
    std::memcpy(bytes, STRONG_MAGIC, sizeof STRONG_MAGIC);
    bytes[VERSION_OFFSET] = VERSION;
    bytes[FORM_OFFSET] = form;
    bytes[KDF_OFFSET] = KDF_ARGON2ID;
    bytes[AEAD_OFFSET] = AEAD_AES256_GCM;
    bytes[MEMORY_OFFSET] = kdf.memoryLog2;
    bytes[PASSES_OFFSET] = kdf.passes;
    bytes[LANES_OFFSET] = kdf.lanes;
    bytes[CHUNK_OFFSET] = CHUNK_CODE_179200;
    std::memcpy(bytes + KDF_SALT_OFFSET, kdfSalt, KDF_SALT_SIZE);
    std::memcpy(bytes + FILE_SALT_OFFSET, fileSalt, FILE_SALT_SIZE);
    PutLe64(bytes + SEALED_LENGTH_OFFSET, sealedLength);
    PutLe64(bytes + FILE_LENGTH_OFFSET, fileLength);
    std::memcpy(bytes + MAC_OFFSET, mac, HEADER_MAC_SIZE);
}

bool HasStrongMagic(const uint8_t* bytes, size_t length) {
    return length >= sizeof STRONG_MAGIC && std::memcmp(bytes, STRONG_MAGIC, sizeof STRONG_MAGIC) == 0;
}

// The header is filled only after every check has passed, so on any other result it keeps its old
// values.
int ParseStrongHeader(const uint8_t bytes[STRONG_HEADER_SIZE], StrongHeader& header) {
    if (!HasStrongMagic(bytes, STRONG_HEADER_SIZE)) return SC_NOT_STRONG;
    if (bytes[VERSION_OFFSET] != VERSION || bytes[KDF_OFFSET] != KDF_ARGON2ID ||
        bytes[AEAD_OFFSET] != AEAD_AES256_GCM || bytes[CHUNK_OFFSET] != CHUNK_CODE_179200)
        return SC_UNSUPPORTED;
    const uint8_t form = bytes[FORM_OFFSET];
    if (form != STRONG_WHOLE_FILE && form != STRONG_HEAD) return SC_UNSUPPORTED;
    if (!AllZero(bytes + RESERVED_OFFSET, 8) || !AllZero(bytes + RESERVED2_OFFSET, 8)) return SC_UNSUPPORTED;
    const KdfParameters kdf = {bytes[MEMORY_OFFSET], bytes[PASSES_OFFSET], bytes[LANES_OFFSET]};
    // These limits cap what a header can cost, since its key must be derived before its MAC can be
    // checked. Memory runs from 2^10 KiB (1 MiB) to 2^18 KiB (256 MiB), and the top is what the
    // writer uses, so lowering it would refuse its own files.
    if (kdf.memoryLog2 < 10 || kdf.memoryLog2 > 18 || kdf.passes < 1 || kdf.passes > 10 || kdf.lanes < 1 ||
        kdf.lanes > 8)
        return SC_UNSUPPORTED;
    header.form = form;
    header.kdf = kdf;
    std::memcpy(header.kdfSalt, bytes + KDF_SALT_OFFSET, KDF_SALT_SIZE);
    std::memcpy(header.fileSalt, bytes + FILE_SALT_OFFSET, FILE_SALT_SIZE);
    header.sealedLength = GetLe64(bytes + SEALED_LENGTH_OFFSET);
    header.fileLength = GetLe64(bytes + FILE_LENGTH_OFFSET);
    std::memcpy(header.mac, bytes + MAC_OFFSET, HEADER_MAC_SIZE);
    return SC_OK;
}

// Rounds up: 179200 bytes take one chunk, 179201 take two, and 0 takes none.
uint64_t StrongChunkCount(uint64_t plainLength) { return (plainLength + STRONG_CHUNK_SIZE - 1) / STRONG_CHUNK_SIZE; }

uint64_t StrongSealedLength(uint64_t plainLength) {
    return plainLength + STRONG_TAG_SIZE * StrongChunkCount(plainLength);
}

// The first comparison keeps the sum from wrapping on a huge length. The largest length that fits
// is 767792: 5 tags take 80 bytes and the header 128, which makes 768000 exactly.
bool FitsStrongHead(uint64_t plainLength) {
    return plainLength <= STRONG_HEAD_SIZE && STRONG_HEADER_SIZE + StrongSealedLength(plainLength) <= STRONG_HEAD_SIZE;
}

int CheckStrongLengths(const StrongHeader& header, uint64_t fileLength) {
    const uint64_t L = header.sealedLength;
    // L <= the file's length keeps every sum below in range.
    if (L < 1 || L > fileLength) return SC_DAMAGED;
    // The size must match to the byte: 400000 plain bytes need a file of 400176, so a cut or an
    // appended byte is found here.
    if (header.form == STRONG_WHOLE_FILE)
        return header.fileLength == 0 && fileLength == STRONG_HEADER_SIZE + StrongSealedLength(L) ? SC_OK : SC_DAMAGED;
    return header.fileLength == fileLength && fileLength > STRONG_HEAD_SIZE && FitsStrongHead(L) ? SC_OK : SC_DAMAGED;
}
