#include "fw/registry_key.h"

#include <vector>

bool CRegistryKey::OpenOrCreate(const std::string& path) {
    Close();
    HKEY key = nullptr;
    const LONG status = RegCreateKeyExA(m_hRoot, path.c_str(), 0, nullptr, REG_OPTION_NON_VOLATILE, KEY_ALL_ACCESS,
                                        nullptr, &key, nullptr);
    if (status != ERROR_SUCCESS) return false;
    m_hKey = key;
    return true;
}

bool CRegistryKey::ReadString(const std::string& name, std::string& text) const {
    text.clear();
    if (m_hKey == nullptr) return false;
    DWORD type = 0;
    DWORD size = 0;
    if (RegQueryValueExA(m_hKey, name.c_str(), nullptr, &type, nullptr, &size) != ERROR_SUCCESS) return false;
    if (type != REG_SZ && type != REG_EXPAND_SZ) return false;
    std::vector<char> data(size + 1, '\0');
    if (RegQueryValueExA(m_hKey, name.c_str(), nullptr, &type, reinterpret_cast<BYTE*>(data.data()), &size) !=
        ERROR_SUCCESS) {
        return false;
    }
    // The stored size may or may not count the terminating zero; the text ends at the first one.
    text.assign(data.data());
    return true;
}

bool CRegistryKey::WriteString(const std::string& name, const std::string& text) {
    if (m_hKey == nullptr) return false;
    const DWORD size = static_cast<DWORD>(text.size() + 1);
    return RegSetValueExA(m_hKey, name.c_str(), 0, REG_SZ, reinterpret_cast<const BYTE*>(text.c_str()), size) ==
           ERROR_SUCCESS;
}

void CRegistryKey::Close() {
    if (m_hKey == nullptr) return;
    RegCloseKey(m_hKey);
    m_hKey = nullptr;
}
