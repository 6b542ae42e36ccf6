#include "platform/shared_library.h"

#include <dlfcn.h>

namespace platform {

SharedLibrary::~SharedLibrary() {
    if (m_module) ::dlclose(m_module);
}

bool SharedLibrary::Open(const std::string& path) {
    if (m_module) return false;
    m_module = ::dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    return m_module != nullptr;
}

void* SharedLibrary::Symbol(const char* name) const {
    if (!m_module) return nullptr;
    return ::dlsym(m_module, name);
}

}  // namespace platform
