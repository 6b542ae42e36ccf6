#include "gz/gzip_blocks.h"

#include <zlib.h>

#include <algorithm>
#include <cstring>
#include <exception>
#include <functional>
#include <thread>

namespace {

const int GZIP_WINDOW = 15 + 16;  // the gzip wrapper, as gzopen writes it
const int RAW_WINDOW = -15;
const int MEMORY_LEVEL = 8;
const size_t DICTIONARY_BYTES = 32 * 1024;
const size_t TRAILER_BYTES = 8;
// Below this a block's thread costs more than it saves, and every block adds a few bytes.
const size_t MIN_BLOCK_BYTES = 64 * 1024;
// zlib counts in uInt; a head is far below this.
const size_t MAX_CALL_BYTES = 1u << 30;
const size_t OUTPUT_STEP = 64 * 1024;

// One block's deflate output: block 0 carries the gzip header, the last ends the stream
// (without the trailer, which the join writes), the others end with a sync flush.
struct Block {
    const uint8_t* dictionary = nullptr;
    size_t dictionaryCount = 0;
    const uint8_t* bytes = nullptr;
    size_t count = 0;
    bool first = false;
    bool last = false;
    std::vector<uint8_t> out;
    uLong crc = 0;
    bool done = false;
};

class CDeflater {
public:
    explicit CDeflater(int window) {
        m_bReady = deflateInit2(&m_z, Z_DEFAULT_COMPRESSION, Z_DEFLATED, window, MEMORY_LEVEL,
                                Z_DEFAULT_STRATEGY) == Z_OK;
    }
    ~CDeflater() {
        if (m_bReady) deflateEnd(&m_z);
    }
    CDeflater(const CDeflater&) = delete;
    CDeflater& operator=(const CDeflater&) = delete;

    bool SetDictionary(const uint8_t* bytes, size_t count) {
        return m_bReady && deflateSetDictionary(&m_z, bytes, static_cast<uInt>(count)) == Z_OK;
    }
    // All of `bytes` with `flush`, into `out`, which ends up holding exactly what was produced.
    bool Run(const uint8_t* bytes, size_t count, int flush, std::vector<uint8_t>& out) {
        if (!m_bReady) return false;
        // The bound holds for Z_FINISH; a sync flush adds an empty stored block, and more room is
        // made should even that not suffice.
        out.resize(deflateBound(&m_z, static_cast<uLong>(count)) + 16);
        m_z.next_in = const_cast<Bytef*>(bytes);
        m_z.avail_in = static_cast<uInt>(count);
        size_t produced = 0;
        for (;;) {
            m_z.next_out = out.data() + produced;
            m_z.avail_out = static_cast<uInt>(out.size() - produced);
            const int result = deflate(&m_z, flush);
            produced = out.size() - m_z.avail_out;
            const bool whole = flush == Z_FINISH ? result == Z_STREAM_END : result == Z_OK && m_z.avail_out > 0;
            if (whole && m_z.avail_in == 0) break;
            if (m_z.avail_out != 0) return false;
            out.resize(out.size() + OUTPUT_STEP);
        }
        out.resize(produced);
        return true;
    }

private:
    z_stream m_z{};
    bool m_bReady = false;
};

void CompressBlock(Block& block) {
    try {
        CDeflater deflater(block.first ? GZIP_WINDOW : RAW_WINDOW);
        if (block.dictionaryCount > 0 && !deflater.SetDictionary(block.dictionary, block.dictionaryCount)) return;
        block.done = deflater.Run(block.bytes, block.count, block.last ? Z_FINISH : Z_SYNC_FLUSH, block.out);
        block.crc = crc32(0, block.bytes, static_cast<uInt>(block.count));
    } catch (const std::exception&) {
        block.done = false;
    }
}

// Runs every block but the first on a thread of its own, the first here; a block whose
// thread cannot start runs here too.
void CompressAll(std::vector<Block>& blocks) {
    std::vector<std::thread> threads;
    threads.reserve(blocks.size());
    for (size_t i = 1; i < blocks.size(); ++i) {
        try {
            threads.emplace_back(CompressBlock, std::ref(blocks[i]));
        } catch (const std::exception&) {
            CompressBlock(blocks[i]);
        }
    }
    CompressBlock(blocks[0]);
    for (std::thread& thread : threads) thread.join();
}

void PutLe32(std::vector<uint8_t>& out, uLong value) {
    for (int i = 0; i < 4; ++i) out.push_back(static_cast<uint8_t>(value >> (8 * i)));
}

}  // namespace

bool GzipSerial(const uint8_t* bytes, size_t count, std::vector<uint8_t>& member) {
    if (count > MAX_CALL_BYTES) return false;
    try {
        CDeflater deflater(GZIP_WINDOW);
        return deflater.Run(bytes, count, Z_FINISH, member);
    } catch (const std::exception&) {
        return false;
    }
}

bool GzipBlocks(const uint8_t* bytes, size_t count, unsigned blocks, std::vector<uint8_t>& member) {
    if (blocks <= 1 || count < blocks) return GzipSerial(bytes, count, member);
    if (count > MAX_CALL_BYTES) return false;
    try {
        std::vector<Block> parts(blocks);
        const size_t size = (count + blocks - 1) / blocks;
        for (unsigned i = 0; i < blocks; ++i) {
            Block& part = parts[i];
            const size_t start = std::min(count, i * size);
            part.bytes = bytes + start;
            part.count = std::min(size, count - start);
            part.dictionaryCount = std::min(start, DICTIONARY_BYTES);
            part.dictionary = part.bytes - part.dictionaryCount;
            part.first = i == 0;
            part.last = i + 1 == blocks;
        }
        CompressAll(parts);

        size_t total = TRAILER_BYTES;
        for (const Block& part : parts) {
            if (!part.done) return false;
            total += part.out.size();
        }
        member.clear();
        member.reserve(total);
        uLong crc = crc32(0, nullptr, 0);
        for (Block& part : parts) {
            member.insert(member.end(), part.out.begin(), part.out.end());
            crc = crc32_combine(crc, part.crc, static_cast<z_off_t>(part.count));
            std::vector<uint8_t>().swap(part.out);
        }
        PutLe32(member, crc);
        PutLe32(member, static_cast<uLong>(count));
        return true;
    } catch (const std::exception&) {
        return false;
    }
}

unsigned GzipBlockCount(size_t count) {
    const size_t byLength = std::max<size_t>(1, count / MIN_BLOCK_BYTES);
    const unsigned cores = std::max(1u, std::thread::hardware_concurrency());
    return static_cast<unsigned>(std::min<size_t>(cores, byLength));
}

bool GzipFitting(const uint8_t* bytes, size_t count, size_t maxLength, std::vector<uint8_t>& member) {
    const unsigned blocks = GzipBlockCount(count);
    const bool made = GzipBlocks(bytes, count, blocks, member);
    if ((made && member.size() <= maxLength) || blocks == 1) return made;
    return GzipSerial(bytes, count, member);
}

bool GunzipExact(const uint8_t* file, size_t count, uint8_t* out, size_t length) {
    if (count > MAX_CALL_BYTES || length > MAX_CALL_BYTES) return false;
    z_stream z{};
    if (inflateInit2(&z, GZIP_WINDOW) != Z_OK) return false;
    z.next_in = const_cast<Bytef*>(file);
    z.avail_in = static_cast<uInt>(count);
    z.next_out = out;
    z.avail_out = static_cast<uInt>(length);
    bool whole = false;
    for (;;) {
        const int result = inflate(&z, Z_FINISH);
        if (result != Z_STREAM_END) break;
        whole = true;
        // Another member may follow; anything else after a member is not read, as gzip readers do.
        if (z.avail_in < 2 || z.next_in[0] != 0x1F || z.next_in[1] != 0x8B) break;
        if (inflateReset(&z) != Z_OK) {
            whole = false;
            break;
        }
        whole = false;
    }
    const bool exact = whole && z.avail_out == 0;
    inflateEnd(&z);
    return exact;
}

bool GunzipOneMember(const uint8_t* member, size_t count, uint8_t* out, size_t length) {
    if (count > MAX_CALL_BYTES || length > MAX_CALL_BYTES) return false;
    z_stream z{};
    if (inflateInit2(&z, GZIP_WINDOW) != Z_OK) return false;
    z.next_in = const_cast<Bytef*>(member);
    z.avail_in = static_cast<uInt>(count);
    z.next_out = out;
    z.avail_out = static_cast<uInt>(length);
    const bool exact = inflate(&z, Z_FINISH) == Z_STREAM_END && z.avail_in == 0 && z.avail_out == 0;
    inflateEnd(&z);
    return exact;
}
