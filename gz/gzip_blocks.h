#pragma once
// Gzip members (RFC 1952) made and read in memory. The serial form is byte for byte what
// CGzFile writes; the block form is one ordinary member too, compressed on several threads:
// every block starts with the previous block's last 32 KiB as its dictionary and all but the
// last end on a byte boundary (a sync flush), so the blocks simply join, with the CRC-32
// combined. Both use zlib's default level and strategy. Nothing here throws.
#include <cstddef>
#include <cstdint>
#include <vector>

// One deflate call over all of `bytes`, as zlib's gzip writer does it.
bool GzipSerial(const uint8_t* bytes, size_t count, std::vector<uint8_t>& member);
// `blocks` blocks of (nearly) equal length, one thread each; 1 is the serial form.
bool GzipBlocks(const uint8_t* bytes, size_t count, unsigned blocks, std::vector<uint8_t>& member);
// How many blocks GzipFitting takes for `count` bytes on this machine.
unsigned GzipBlockCount(size_t count);
// The block form unless it is longer than `maxLength` (or could not be made); then the serial
// form, the one the gzip file writer has always written, so the caller's limit refuses
// nothing it accepted before.
bool GzipFitting(const uint8_t* bytes, size_t count, size_t maxLength, std::vector<uint8_t>& member);
// Inflates a gzip file (its members one after the other, as a gzip reader takes them, and
// nothing after a member that is not another member) into `out`. True only when it holds
// exactly `length` bytes and every member is whole with the right CRC and length.
bool GunzipExact(const uint8_t* file, size_t count, uint8_t* out, size_t length);
// Inflates exactly one gzip member that ends at `count` bytes into `out`: true only when it is
// whole, with the right CRC and length, and gives exactly `length` bytes.
bool GunzipOneMember(const uint8_t* member, size_t count, uint8_t* out, size_t length);
