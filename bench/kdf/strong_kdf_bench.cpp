// Times Argon2id at the parameters the writer uses (256 MiB, 3 passes, 4 lanes) and reports
// the process's peak memory.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "bench/kdf/peak_memory.h"
#include "crypto/strong_header.h"
#include "crypto/strong_primitives.h"

int main(int argc, char** argv) {
    // atoi gives 0 for text that is not a number; max raises that and any negative count to 1, so
    // the median below has at least one value.
    const int runs = argc > 1 ? std::max(1, std::atoi(argv[1])) : 5;
    const GcryptApi* api = Gcrypt();
    if (!api) {
        std::fprintf(stderr, "libgcrypt did not load\n");
        return 1;
    }
    const char password[] = "benchmark password";
    const uint8_t salt[KDF_SALT_SIZE] = {1, 2, 3};
    // sizeof counts the terminating zero of the literal, so one is taken off: 18 bytes of password
    // go in, not 19.
    const Argon2Input input = {password, sizeof password - 1, salt, sizeof salt};
    std::vector<double> seconds;
    for (int i = 0; i < runs; ++i) {
        uint8_t key[MASTER_KEY_SIZE];
        const auto start = std::chrono::steady_clock::now();
        // The memory cost is in KiB and stored as a power of two: 256 MiB is 2^18 KiB, hence the
        // shift.
        const int code = Argon2id(*api, input, 1ul << WRITTEN_KDF.memoryLog2, WRITTEN_KDF.passes, WRITTEN_KDF.lanes,
                                  key, sizeof key);
        const std::chrono::duration<double> took = std::chrono::steady_clock::now() - start;
        if (code != KDF_OK) {
            std::fprintf(stderr, "derivation failed: %d\n", code);
            return 1;
        }
        seconds.push_back(took.count());
        std::printf("run %d: %.3f s\n", i + 1, took.count());
    }
    std::sort(seconds.begin(), seconds.end());
    // After sorting, index size / 2 is the middle run: index 2 of 5. An even count takes the upper
    // of the two middle ones.
    std::printf("Argon2id 2^%d KiB, %d passes, %d lanes: median %.3f s of %d, peak memory %.1f MiB\n",
                WRITTEN_KDF.memoryLog2, WRITTEN_KDF.passes, WRITTEN_KDF.lanes, seconds[seconds.size() / 2], runs,
                PeakMemoryBytes() / 1048576.0);
    return 0;
}
