#pragma once
// What the instruction rows of the chunk cipher share: the byte-order schedule and the
// cutting of chunks into lanes for a kernel. Plain C++; the kernels bring the instructions.
#include <cstddef>
#include <cstdint>

#include "crypto/chunk_cipher.h"

namespace chunklanes {

using LaneKernel = void (*)(const uint8_t* keys, int rounds, const uint8_t* vector, const uint8_t* const* inputs,
                            uint8_t* const* outputs, int lanes, size_t blocks);
using ChainKernel = void (*)(const uint8_t* keys, int rounds, const uint8_t* vector, const uint8_t* input,
                             uint8_t* output, size_t blocks);
using InvertKernel = void (*)(const uint8_t* encryptKeys, int rounds, uint8_t* decryptKeys);

const int LANE_LIMIT = 16;

// The encryption schedule in byte order, or its inverse for decryption.
void Schedule(const CBlockCipher& cipher, int direction, InvertKernel invert, uint8_t* keys);
// Full chunks `lanes` at a time, then the last partial chunk with its padding.
int64_t Seal(LaneKernel kernel, int lanes, const ChunkKeys& keys, const uint8_t* plain, int64_t count,
             uint8_t* sealed);
// Chunk by chunk; a partial block at a chunk's end is left out.
int Unseal(ChainKernel kernel, const ChunkKeys& keys, const uint8_t* body, int64_t count, uint8_t* plain);

}  // namespace chunklanes
