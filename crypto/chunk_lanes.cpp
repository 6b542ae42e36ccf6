/*
 * Turns a byte count into kernel calls for the instruction rows. Each chunk starts from the zero
 * vector and depends on no other, so sealing runs full chunks side by side and then finishes a
 * partial last chunk alone, with its padding. Unsealing makes one kernel call per chunk. Both
 * expect keys.schedule to have been filled for the right direction and a chunk size that is a
 * multiple of 16.
 */
#include "crypto/chunk_lanes.h"

#include <algorithm>

namespace chunklanes {

namespace {

const int BLOCK = 16;
const uint8_t ZERO_VECTOR[BLOCK] = {};

// The table-driven schedule keeps each word with its first byte on top.
void ScheduleBytes(const uint32_t* words, int rounds, uint8_t* bytes) {
    // The word 0x01020304 becomes the bytes 01 02 03 04, whatever the machine's own byte order.
    for (int i = 0; i < 4 * (rounds + 1); ++i) {
        bytes[4 * i] = static_cast<uint8_t>(words[i] >> 24);
        bytes[4 * i + 1] = static_cast<uint8_t>(words[i] >> 16);
        bytes[4 * i + 2] = static_cast<uint8_t>(words[i] >> 8);
        bytes[4 * i + 3] = static_cast<uint8_t>(words[i]);
    }
}

}  // namespace

void Schedule(const CBlockCipher& cipher, int direction, InvertKernel invert, uint8_t* keys) {
    if (direction == CIPHER_ENCRYPT) {
        ScheduleBytes(cipher.EncryptRoundKeys(), cipher.Rounds(), keys);
        return;
    }
    // Room for the longest schedule: 14 rounds and the initial key make 15 blocks.
    uint8_t encryptKeys[15 * BLOCK];
    ScheduleBytes(cipher.EncryptRoundKeys(), cipher.Rounds(), encryptKeys);
    invert(encryptKeys, cipher.Rounds(), keys);
}

int64_t Seal(LaneKernel kernel, int lanes, const ChunkKeys& keys, const uint8_t* plain, int64_t count,
             uint8_t* sealed) {
    const int chunk = keys.chunkSize;
    const int64_t fullChunks = count / chunk;
    const uint8_t* inputs[LANE_LIMIT];
    uint8_t* outputs[LANE_LIMIT];
    for (int64_t first = 0; first < fullChunks; first += lanes) {
        // With 8 lanes and 19 full chunks the calls take 8, 8 and 3. `lanes` must not exceed
        // LANE_LIMIT, the size of both arrays.
        const int now = static_cast<int>(std::min<int64_t>(lanes, fullChunks - first));
        for (int l = 0; l < now; ++l) {
            inputs[l] = plain + (first + l) * chunk;
            outputs[l] = sealed + (first + l) * chunk;
        }
        kernel(keys.schedule, keys.rounds, ZERO_VECTOR, inputs, outputs, now, static_cast<size_t>(chunk / BLOCK));
    }

    const int64_t tailStart = fullChunks * chunk;
    const int tail = static_cast<int>(count - tailStart);
    // A count ending on a chunk boundary, zero included, gets no padding block.
    if (tail == 0) return count;
    const uint8_t* tailPlain = plain + tailStart;
    uint8_t* tailSealed = sealed + tailStart;
    // A tail of 40 bytes gives 2 whole blocks, then a block of 8 bytes and eight 8s, 48 in all. A
    // tail of 32 gives 2 blocks and one made of sixteen 16s.
    const int wholeBlocks = tail / BLOCK;
    if (wholeBlocks > 0) kernel(keys.schedule, keys.rounds, ZERO_VECTOR, &tailPlain, &tailSealed, 1, wholeBlocks);

    uint8_t last[BLOCK];
    PaddedLastBlock(tailPlain + BLOCK * wholeBlocks, tail % BLOCK, last);
    // The padded block continues the chain: the block before it serves as its vector.
    const uint8_t* chain = wholeBlocks > 0 ? tailSealed + BLOCK * (wholeBlocks - 1) : ZERO_VECTOR;
    const uint8_t* lastInput = last;
    uint8_t* lastOutput = tailSealed + BLOCK * wholeBlocks;
    kernel(keys.schedule, keys.rounds, chain, &lastInput, &lastOutput, 1, 1);
    return tailStart + BLOCK * (wholeBlocks + 1);
}

int Unseal(ChainKernel kernel, const ChunkKeys& keys, const uint8_t* body, int64_t count, uint8_t* plain) {
    // Input and output offsets are equal, so when both are one buffer a chunk overwrites only
    // itself.
    for (int64_t offset = 0; offset < count; offset += keys.chunkSize) {
        const int64_t length = std::min<int64_t>(keys.chunkSize, count - offset);
        kernel(keys.schedule, keys.rounds, ZERO_VECTOR, body + offset, plain + offset,
               static_cast<size_t>(length / BLOCK));
    }
    return CIPHER_OK;
}

}  // namespace chunklanes
