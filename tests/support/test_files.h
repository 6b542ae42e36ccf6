#pragma once
// Scratch folders and whole-file helpers shared by the tests.
#include <cstdint>
#include <string>
#include <vector>

#include "platform/fs.h"

using Bytes = std::vector<uint8_t>;

// Names inside a folder (not recursive), sorted.
std::vector<std::string> NamesIn(const std::string& folder);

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
    std::vector<std::string> Names() const { return NamesIn(m_path); }

private:
    std::string m_path;
};

Bytes ReadBytes(const std::string& path);
void WriteBytes(const std::string& path, const Bytes& bytes);
void WriteText(const std::string& path, const std::string& text);
std::string ReadText(const std::string& path);
Bytes BytesOf(const std::string& text);
// Each line followed by CR LF, as the saved logs hold them: in the system code page.
std::string CrLfLines(const std::vector<std::string>& lines);
// Moves a file's last write (and last access) back by whole seconds, in the platform's
// units; returns the times now on disk (not valid when they could not be written).
platform::FileTimes AgeFileTimes(const std::string& path, uint64_t writeSeconds, uint64_t accessSeconds = 0);
// The same on a record of times, without touching any file.
platform::FileTimes AgedTimes(platform::FileTimes times, uint64_t writeSeconds, uint64_t accessSeconds = 0);
// Deterministic pseudo-random bytes (not for cryptography).
Bytes RandomBytes(size_t n, uint32_t seed);
// Compressible text-like bytes.
Bytes TextBytes(size_t n, uint32_t seed);
std::string Hex(const uint8_t* bytes, size_t n);
