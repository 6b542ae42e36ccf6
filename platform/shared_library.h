#pragma once
// A library loaded at run time by the Windows build (the native build links its libraries).
#include <string>

namespace platform {

class SharedLibrary {
public:
    SharedLibrary() = default;
    ~SharedLibrary();
    SharedLibrary(const SharedLibrary&) = delete;
    SharedLibrary& operator=(const SharedLibrary&) = delete;

    // The library at this full path; the libraries it needs are looked for in its folder first.
    bool Open(const std::string& path);
    bool IsOpen() const { return m_module != nullptr; }
    // The address of an exported function, or null.
    void* Symbol(const char* name) const;

private:
    void* m_module = nullptr;
};

}  // namespace platform
