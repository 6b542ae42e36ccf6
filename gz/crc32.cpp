/*
 * Uses zlib's crc32_z, which takes a size_t length, unlike crc32.
 */
#include "gz/crc32.h"

#include <zlib.h>

uint32_t Crc32(uint32_t crc, const void* data, size_t n) {
    return static_cast<uint32_t>(crc32_z(crc, static_cast<const Bytef*>(data), n));
}
