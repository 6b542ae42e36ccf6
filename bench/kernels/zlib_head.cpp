// What the head form cannot undercut: zlib at its default level over the first
// 768000 bytes of a file, in memory. Prints the median of the runs in seconds; one run is
// what a fresh process pays, later runs are warm.
#include <zlib.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <vector>

namespace {

const size_t HEAD = 768000;

// Returns the compressed size, or 0 on failure.
size_t Compress(const std::vector<unsigned char>& head, std::vector<unsigned char>& out) {
    z_stream z{};
    // Window bits 15 + 16: the gzip wrapper, as gzopen writes it.
    if (deflateInit2(&z, Z_DEFAULT_COMPRESSION, Z_DEFLATED, 15 + 16, 8, Z_DEFAULT_STRATEGY) != Z_OK) return 0;
    z.next_in = const_cast<unsigned char*>(head.data());
    z.avail_in = static_cast<uInt>(head.size());
    z.next_out = out.data();
    z.avail_out = static_cast<uInt>(out.size());
    const int result = deflate(&z, Z_FINISH);
    const size_t produced = z.total_out;
    deflateEnd(&z);
    return result == Z_STREAM_END ? produced : 0;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: zlib_head FILE [RUNS]\n");
        return 2;
    }
    const int runs = argc > 2 ? std::max(1, std::atoi(argv[2])) : 9;
    std::FILE* file = std::fopen(argv[1], "rb");
    if (!file) return 1;
    std::vector<unsigned char> head(HEAD);
    head.resize(std::fread(head.data(), 1, HEAD, file));
    std::fclose(file);
    std::vector<unsigned char> out(compressBound(static_cast<uLong>(head.size())) + 64);

    std::vector<double> seconds;
    for (int i = 0; i < runs; ++i) {
        const auto start = std::chrono::steady_clock::now();
        if (Compress(head, out) == 0) return 1;
        seconds.push_back(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
    }
    std::sort(seconds.begin(), seconds.end());
    std::printf("%.6f\n", seconds[seconds.size() / 2]);
    return 0;
}
