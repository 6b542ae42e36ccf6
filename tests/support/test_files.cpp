/*
 * Gives tests scratch folders, whole-file reads and writes, file times moved into the past, and
 * repeatable content. Read and write failures are reported as test failures where they happen, and
 * the caller gets an empty result instead of an exception. TextBytes draws on RandomBytes, so both
 * depend only on size and seed. A ScratchDir owns its folder from construction to destruction.
 */
#include "tests/support/test_files.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <stdexcept>

#include "platform/file.h"
#include "platform/fs.h"
#include "platform/text_codec.h"

namespace fs = std::filesystem;

namespace {

std::string MakeUniqueFolder() {
    static std::atomic<unsigned> counter{0};
    const auto stamp = std::chrono::steady_clock::now().time_since_epoch().count();
    const fs::path base = fs::temp_directory_path();
    for (int attempt = 0; attempt < 100; ++attempt) {
        const fs::path candidate =
            base / ("ostrilan-test-" + std::to_string(stamp) + "-" + std::to_string(counter++));
        std::error_code ec;
        // create_directory returns false when the name is already there, so a folder left by
        // another run is not taken over; the next attempt uses the next counter value.
        if (fs::create_directory(candidate, ec)) return candidate.u8string();
    }
    throw std::runtime_error("cannot make a scratch folder");
}

// Read-only files can block removal on Windows. Links are skipped, so a file they point to outside
// the scratch folder keeps its attributes.
void MakeWritable(const fs::path& root) {
    std::error_code ec;
    for (auto it = fs::recursive_directory_iterator(root, fs::directory_options::skip_permission_denied, ec);
         it != fs::recursive_directory_iterator(); it.increment(ec)) {
        if (!it->is_symlink(ec)) platform::ClearReadOnly(it->path().u8string());
    }
}

}  // namespace

ScratchDir::ScratchDir() : m_path(MakeUniqueFolder()) {}

ScratchDir::~ScratchDir() {
    MakeWritable(fs::u8path(m_path));
    std::error_code ec;
    // With an error code, a file that cannot be removed does not throw out of the destructor.
    fs::remove_all(fs::u8path(m_path), ec);
}

std::string ScratchDir::File(const std::string& name) const { return platform::JoinPath(m_path, name); }

std::string ScratchDir::MakeFolder(const std::string& name) const {
    const std::string path = File(name);
    // Makes missing parents too and accepts a folder that exists; other failures throw.
    fs::create_directories(fs::u8path(path));
    return path;
}

std::vector<std::string> NamesIn(const std::string& folder) {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(fs::u8path(folder))) names.push_back(entry.path().filename().u8string());
    // The directory iterator promises no order, so sorting is what lets tests compare lists.
    std::sort(names.begin(), names.end());
    return names;
}

// One read of the whole file: the tests read 30 MB files often, also under the sanitizers.
Bytes ReadBytes(const std::string& path) {
    platform::File file;
    // A failed open and an unknown size both end as -1. An empty file has size 0 and gives an
    // empty result without a failure.
    const int64_t size = file.Open(path, platform::OpenMode::Read) ? file.Size() : -1;
    if (size < 0) {
        ADD_FAILURE() << "cannot read " << path;
        return {};
    }
    Bytes bytes(static_cast<size_t>(size));
    if (file.Read(bytes.data(), bytes.size()) != size) {
        ADD_FAILURE() << "short read of " << path;
        bytes.clear();
    }
    return bytes;
}

void WriteBytes(const std::string& path, const Bytes& bytes) {
    platform::File file;
    const bool written = file.Open(path, platform::OpenMode::Create) && file.Write(bytes.data(), bytes.size());
    // Close stands first in the condition so that it runs even after a failed write, and its own
    // failure counts as well.
    if (!file.Close() || !written) ADD_FAILURE() << "cannot write " << path;
}

void WriteText(const std::string& path, const std::string& text) { WriteBytes(path, BytesOf(text)); }

std::string ReadText(const std::string& path) {
    const Bytes bytes = ReadBytes(path);
    return std::string(bytes.begin(), bytes.end());
}

Bytes BytesOf(const std::string& text) { return Bytes(text.begin(), text.end()); }

std::string CrLfLines(const std::vector<std::string>& lines) {
    std::string text;
    for (const std::string& line : lines) text += line + "\r\n";
    return platform::Utf8ToSystemCodePage(text);
}

// FILETIME counts 100 ns ticks; the POSIX implementation counts nanoseconds.
#ifdef _WIN32
const uint64_t FILE_TIME_TICKS_PER_SECOND = 10000000ull;
#else
const uint64_t FILE_TIME_TICKS_PER_SECOND = 1000000000ull;
#endif

// The times are unsigned, so they must be larger than the shift or they wrap round.
platform::FileTimes AgedTimes(platform::FileTimes times, uint64_t writeSeconds, uint64_t accessSeconds) {
    times.lastWrite -= writeSeconds * FILE_TIME_TICKS_PER_SECOND;
    times.lastAccess -= accessSeconds * FILE_TIME_TICKS_PER_SECOND;
    return times;
}

platform::FileTimes AgeFileTimes(const std::string& path, uint64_t writeSeconds, uint64_t accessSeconds) {
    const platform::FileTimes times = platform::ReadFileTimes(path);
    if (!times.valid || !platform::WriteFileTimes(path, AgedTimes(times, writeSeconds, accessSeconds))) {
        ADD_FAILURE() << "cannot move the times of " << path << " back";
        return {};
    }
    // Read again because a file system may store times more coarsely than they were given.
    return platform::ReadFileTimes(path);
}

Bytes RandomBytes(size_t n, uint32_t seed) {
    Bytes bytes(n);
    // The + 1 gives seed 0 a non-zero state; from a state of zero, the shifts below would produce
    // only zeros.
    uint64_t state = seed * 0x9E3779B97F4A7C15ull + 1;
    for (size_t i = 0; i < n; ++i) {
        state ^= state << 13;
        state ^= state >> 7;
        state ^= state << 17;
        bytes[i] = static_cast<uint8_t>(state >> 24);
    }
    return bytes;
}

Bytes TextBytes(size_t n, uint32_t seed) {
    static const char* const words[] = {"the ", "file ", "is ", "sealed ", "with ", "a ", "password ",
                                        "and ", "kept ", "safe\r\n", "large ", "media "};
    // The shortest word has 2 characters, so n / 2 + 16 choices last for the whole text without
    // starting over.
    Bytes random = RandomBytes(n / 2 + 16, seed);
    Bytes bytes;
    bytes.reserve(n + 16);
    for (size_t i = 0; bytes.size() < n; ++i) {
        // A random byte picks one of the 12 words: 25 % 12 = 1 is "file ". The last word is cut
        // off where n is reached, so the size is exact.
        const char* word = words[random[i % random.size()] % (sizeof words / sizeof words[0])];
        while (*word && bytes.size() < n) bytes.push_back(static_cast<uint8_t>(*word++));
    }
    return bytes;
}

std::string Hex(const uint8_t* bytes, size_t n) {
    static const char digits[] = "0123456789abcdef";
    std::string text;
    for (size_t i = 0; i < n; ++i) {
        // High half first: 0x4F gives "4f".
        text += digits[bytes[i] >> 4];
        text += digits[bytes[i] & 15];
    }
    return text;
}
