#pragma once
// AES-NI kernels for CBC over chunks. Only call them when AesNiSupported() says so:
// their file is the only one built for the AES and SSE4.1 instruction sets.
// Round keys are (rounds + 1) blocks of 16 bytes in the cipher's byte order.
#include <cstddef>
#include <cstdint>

namespace aesni {

// Lanes kept in registers: x86-64 has sixteen vector registers, 32-bit x86 eight.
const int MAX_LANES = sizeof(void*) == 8 ? 8 : 4;

// The decryption schedule of the equivalent inverse cipher from the encryption one.
void InvertKeys(const uint8_t* encryptKeys, int rounds, uint8_t* decryptKeys);

// CBC-encrypts `blocks` blocks in each of `lanes` (1 .. 8; beyond MAX_LANES they
// spill) chunks side by side, every chain starting at `vector`. Each input and output is a
// distinct, whole stretch.
void EncryptCbcLanes(const uint8_t* keys, int rounds, const uint8_t* vector, const uint8_t* const* inputs,
                     uint8_t* const* outputs, int lanes, size_t blocks);

// CBC-decrypts `blocks` blocks of one chain from `vector`; output may be the input itself.
void DecryptCbc(const uint8_t* keys, int rounds, const uint8_t* vector, const uint8_t* input, uint8_t* output,
                size_t blocks);

}  // namespace aesni
