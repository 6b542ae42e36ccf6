// The table-driven row of the chunk cipher: CBlockCipher itself, chunk by chunk. It runs on
// every processor and is the reference the other rows are tested against.
#include <algorithm>

#include "crypto/chunk_cipher.h"

namespace {

bool Always() { return true; }

int64_t SealWithTables(const ChunkKeys& keys, const uint8_t* plain, int64_t count, uint8_t* sealed) {
    int64_t written = 0;
    for (int64_t offset = 0; offset < count; offset += keys.chunkSize) {
        const int64_t length = std::min<int64_t>(keys.chunkSize, count - offset);
        const int result = keys.cipher->EncryptPadded(plain + offset, static_cast<int>(length), sealed + offset);
        if (result < 0) return result;
        // A full chunk is stored without its padding block; the next chunk overwrites it.
        written = offset + (length == keys.chunkSize ? length : result);
    }
    return written;
}

int UnsealWithTables(const ChunkKeys& keys, const uint8_t* body, int64_t count, uint8_t* plain) {
    for (int64_t offset = 0; offset < count; offset += keys.chunkSize) {
        const int64_t length = std::min<int64_t>(keys.chunkSize, count - offset);
        const int result = keys.cipher->DecryptBlocks(body + offset, static_cast<int>(8 * length), plain + offset);
        if (result < 0) return result;
    }
    return CIPHER_OK;
}

}  // namespace

extern const ChunkImplementation CHUNK_TABLE_ROW = {"table", 1, Always, nullptr, SealWithTables, UnsealWithTables};
