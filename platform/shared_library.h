#pragma once
// A library loaded at run time, when it is first needed.
#include <string>

namespace platform {

class SharedLibrary {
public:
    SharedLibrary() = default;
    ~SharedLibrary();
    SharedLibrary(const SharedLibrary&) = delete;
    SharedLibrary& operator=(const SharedLibrary&) = delete;

    // The library at this path: on Windows a full path, whose folder is searched first for the
    // libraries it needs; elsewhere a file name too, found where the system finds linked libraries.
    bool Open(const std::string& path);
    bool IsOpen() const { return m_module != nullptr; }
    // The address of an exported function, or null.
    void* Symbol(const char* name) const;

private:
    void* m_module = nullptr;
};

}  // namespace platform
