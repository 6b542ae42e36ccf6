#pragma once
// Scratch folders and whole-file helpers shared by the tests.
#include <cstdint>
#include <string>
#include <vector>

using Bytes = std::vector<uint8_t>;

// A fresh folder under the system's temporary folder, removed with everything in it.
class ScratchDir {
public:
    ScratchDir();
    ~ScratchDir();
    ScratchDir(const ScratchDir&) = delete;
    ScratchDir& operator=(const ScratchDir&) = delete;

    const std::string& Path() const { return m_path; }
    // Path of a name inside the folder, with the platform's separator.
    std::string File(const std::string& name) const;
    std::string MakeFolder(const std::string& name) const;
    // Names inside the folder (not recursive), sorted.
    std::vector<std::string> Names() const;

private:
    std::string m_path;
};

Bytes ReadBytes(const std::string& path);
void WriteBytes(const std::string& path, const Bytes& bytes);
void WriteText(const std::string& path, const std::string& text);
// Deterministic pseudo-random bytes (not for cryptography).
Bytes RandomBytes(size_t n, uint32_t seed);
// Compressible text-like bytes.
Bytes TextBytes(size_t n, uint32_t seed);
std::string Hex(const uint8_t* bytes, size_t n);
