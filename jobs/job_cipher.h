#pragma once
// The container engine as every job uses it: a fresh object with the stored files' chunk size.
#include "crypto/file_cipher.h"

class CJobCipher : public CFileCipher {
public:
    CJobCipher() { SetChunkSizeKB(CHUNK_SIZE_KB); }
};
