#include "platform/shared_library.h"

#include <dlfcn.h>

namespace platform {

SharedLibrary::~SharedLibrary() {
    if (m_module) ::dlclose(m_module);
}

bool SharedLibrary::Open(const std::string& path) {
    if (m_module) return false;
    // Kept mapped after the close, as a linked library is: what it still holds at exit stays
    // its own rather than memory nobody can reach.
    m_module = ::dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL | RTLD_NODELETE);
    return m_module != nullptr;
}

void* SharedLibrary::Symbol(const char* name) const {
    if (!m_module) return nullptr;
    return ::dlsym(m_module, name);
}

}  // namespace platform
