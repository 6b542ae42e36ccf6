/*
 * Gives a fuzzing process one temporary folder, made on the first FuzzFolder call and removed by a
 * static destructor, along with file writes and the abort that reports a broken property.
 */
#include "fuzz/fuzz_files.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>

namespace {

struct ScratchFolder {
    ScratchFolder() {
        // mkdtemp replaces the X's in place, so it needs a writable string.
        std::string pattern = (std::filesystem::temp_directory_path() / "ostrilan-fuzz-XXXXXX").string();
        if (!::mkdtemp(pattern.data())) FuzzFailure("cannot make a scratch folder");
        path = pattern;
    }
    ~ScratchFolder() {
        // The error code keeps a failed removal from throwing out of the destructor.
        std::error_code ec;
        std::filesystem::remove_all(path, ec);
    }
    std::string path;
};

}  // namespace

const std::string& FuzzFolder() {
    static const ScratchFolder folder;
    return folder.path;
}

std::string FuzzPath(const char* name) { return FuzzFolder() + "/" + name; }

bool WriteFuzzFile(const std::string& path, const uint8_t* data, size_t size) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
    return static_cast<bool>(out);
}

void FuzzFailure(const char* what) {
    std::fprintf(stderr, "property failed: %s\n", what);
    // abort runs no static destructors, so the folder stays on disk after a failure.
    std::abort();
}
