#pragma once
// CRC-32 as gzip files carry it: a cheap check that a record was written whole.
#include <cstddef>
#include <cstdint>

// Continues `crc` over n more bytes; start from 0.
uint32_t Crc32(uint32_t crc, const void* data, size_t n);
