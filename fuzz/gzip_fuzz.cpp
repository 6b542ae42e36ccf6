// Arbitrary bytes as a gzip file read back whole, with and without the head's limit, and
// inflated in memory as the head job does: what that accepts, the file reader reads the same.
#include <cstring>
#include <memory>
#include <vector>

#include "fuzz/fuzz_files.h"
#include "gz/gz_file.h"
#include "gz/gzip_blocks.h"

namespace {

const size_t HEAD_LIMIT = 768000;

void ReadBack(const std::string& path, size_t limit) {
    CGzFile gz;
    gz.SetReadLimit(limit);
    if (!gz.Open(path, GZ_READ)) return;
    std::unique_ptr<uint8_t[]> buffer;
    size_t length = 0;
    if (gz.ReadAll(buffer, length)) {
        if (length == 0 || length > limit) FuzzFailure("ReadAll handed back a length outside its limit");
        volatile uint8_t last = buffer[length - 1];  // the whole length must be readable
        (void)last;
    }
    gz.Close();
    if (!gz.Open(path, GZ_READ)) FuzzFailure("the file cannot be opened a second time");
    std::unique_ptr<char[]> text;
    if (gz.ReadAllText(text) && !text) FuzzFailure("ReadAllText reported text without a buffer");
}

void InflateInMemory(const std::string& path, const uint8_t* data, size_t size) {
    std::vector<uint8_t> head(HEAD_LIMIT);
    if (!GunzipExact(data, size, head.data(), head.size())) return;
    CGzFile gz;
    gz.SetReadLimit(HEAD_LIMIT);
    std::unique_ptr<uint8_t[]> buffer;
    size_t length = 0;
    if (!gz.Open(path, GZ_READ) || !gz.ReadAll(buffer, length) || length != HEAD_LIMIT ||
        std::memcmp(buffer.get(), head.data(), HEAD_LIMIT) != 0)
        FuzzFailure("a head inflated in memory reads otherwise from its file");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const std::string path = FuzzPath("content.gz");
    if (!WriteFuzzFile(path, data, size)) return 0;
    ReadBack(path, HEAD_LIMIT);
    // Far above what a few kilobytes of input can expand to through deflate.
    ReadBack(path, 64 * 1024 * 1024);
    InflateInMemory(path, data, size);
    return 0;
}
