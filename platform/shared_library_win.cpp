#include "platform/shared_library.h"

#include <windows.h>

#include "platform/wide_win.h"

namespace platform {

SharedLibrary::~SharedLibrary() {
    if (m_module) FreeLibrary(static_cast<HMODULE>(m_module));
}

bool SharedLibrary::Open(const std::string& path) {
    if (m_module) return false;
    // Never the search path: only the file beside the program, and what it needs beside it.
    m_module = LoadLibraryExW(ToWide(path).c_str(), nullptr, LOAD_WITH_ALTERED_SEARCH_PATH);
    return m_module != nullptr;
}

void* SharedLibrary::Symbol(const char* name) const {
    if (!m_module) return nullptr;
    return reinterpret_cast<void*>(GetProcAddress(static_cast<HMODULE>(m_module), name));
}

}  // namespace platform
