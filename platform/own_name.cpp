/*
 * Makes and recognises file names built as mark, 16 hex digits, dot and kind. NewOwnName draws the
 * digits from one generator shared by the whole process behind a mutex. IsOwnName accepts only
 * that exact layout, so the two must change together.
 */
#include <chrono>
#include <cstdint>
#include <mutex>
#include <random>

#include "platform/fs.h"

namespace platform {

namespace {

const char OWN_MARK[] = ".ostrilan-";
// sizeof counts the terminating zero too; without it the mark is 10 characters.
const size_t MARK_LENGTH = sizeof OWN_MARK - 1;
const size_t RANDOM_DIGITS = 16;
const char HEX[] = "0123456789abcdef";

// Seeded once from the system's entropy and the clock; a collision costs only another try,
// since every such file is made exclusively.
uint64_t NextRandom() {
    static std::mutex guard;
    static std::mt19937_64 generator([] {
        std::random_device device;
        const uint64_t clock = static_cast<uint64_t>(std::chrono::high_resolution_clock::now().time_since_epoch().count());
        std::seed_seq seed{device(), device(), static_cast<unsigned>(clock), static_cast<unsigned>(clock >> 32)};
        return std::mt19937_64(seed);
    }());
    std::lock_guard<std::mutex> lock(guard);
    return generator();
}

bool IsHexDigit(char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'); }

}  // namespace

std::string NewOwnName(const std::string& kind) {
    std::string name = OWN_MARK;
    uint64_t value = NextRandom();
    // The lowest four bits come first: a value ending in 0x2F starts with "f2". Sixteen digits use
    // up all 64 bits.
    for (size_t i = 0; i < RANDOM_DIGITS; ++i, value >>= 4) name += HEX[value & 0xF];
    return name + "." + kind;
}

bool IsOwnName(const std::string& name, const std::string& kind) {
    // Settling the exact length first keeps the indexing below inside the name; kind "tmp" needs
    // 10 + 16 + 1 + 3 = 30.
    if (name.size() != MARK_LENGTH + RANDOM_DIGITS + 1 + kind.size()) return false;
    if (name.compare(0, MARK_LENGTH, OWN_MARK) != 0) return false;
    for (size_t i = MARK_LENGTH; i < MARK_LENGTH + RANDOM_DIGITS; ++i)
        if (!IsHexDigit(name[i])) return false;
    return name[MARK_LENGTH + RANDOM_DIGITS] == '.' && name.compare(MARK_LENGTH + RANDOM_DIGITS + 1, kind.size(), kind) == 0;
}

}  // namespace platform
