// Arbitrary bytes as a gzip file read back whole, with and without the head's limit.
#include <memory>

#include "fuzz/fuzz_files.h"
#include "gz/gz_file.h"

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

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const std::string path = FuzzPath("content.gz");
    if (!WriteFuzzFile(path, data, size)) return 0;
    ReadBack(path, HEAD_LIMIT);
    // Far above what a few kilobytes of input can expand to through deflate.
    ReadBack(path, 64 * 1024 * 1024);
    return 0;
}
