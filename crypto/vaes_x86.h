#pragma once
// VAES kernels: the AES rounds on two blocks per 256-bit instruction, so twice the
// lanes of aes_ni_x86.h fit the same instruction stream. Only call them when
// AesBestSupported() answers AES_VAES. Keys as in aes_ni_x86.h.
#include <cstddef>
#include <cstdint>

#include "crypto/aes_ni_x86.h"

namespace vaes {

// Two lanes per register; see aesni::MAX_LANES.
const int MAX_LANES = 2 * aesni::MAX_LANES;
const int LANE_LIMIT = 16;

// As aesni::EncryptCbcLanes, with 1 .. LANE_LIMIT lanes.
void EncryptCbcLanes(const uint8_t* keys, int rounds, const uint8_t* vector, const uint8_t* const* inputs,
                     uint8_t* const* outputs, int lanes, size_t blocks);

// As aesni::DecryptCbc.
void DecryptCbc(const uint8_t* keys, int rounds, const uint8_t* vector, const uint8_t* input, uint8_t* output,
                size_t blocks);

}  // namespace vaes
