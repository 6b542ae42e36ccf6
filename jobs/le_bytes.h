/*
 * Splits and rebuilds integers by shifts, so neither the machine's byte order nor the pointer's
 * alignment matters.
 */
#pragma once
// Little-endian fields of the stored formats.
#include <cstdint>

inline void PutLe32(uint8_t* out, uint32_t value) {
    for (int i = 0; i < 4; ++i) out[i] = static_cast<uint8_t>(value >> (8 * i));
}

inline uint32_t GetLe32(const uint8_t* in) {
    uint32_t value = 0;
    // Highest byte first, so each shift makes room for the next: 01 02 00 00 gives 0x0201.
    for (int i = 3; i >= 0; --i) value = (value << 8) | in[i];
    return value;
}

inline void PutLe64(uint8_t* out, uint64_t value) {
    for (int i = 0; i < 8; ++i) out[i] = static_cast<uint8_t>(value >> (8 * i));
}

// The caller must have eight readable bytes at `in`; no length is checked.
inline uint64_t GetLe64(const uint8_t* in) {
    uint64_t value = 0;
    for (int i = 7; i >= 0; --i) value = (value << 8) | in[i];
    return value;
}
