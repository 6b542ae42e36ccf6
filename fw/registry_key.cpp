/*
 * Keeps one registry key handle open and reads or writes named values through it, turning the
 * callers' narrow strings into the wide ones the registry calls take. OpenOrCreate has to succeed
 * first; until then, and again after Close, the read and write methods return false. Failures come
 * back as false without the system's error code.
 */
#include "fw/registry_key.h"

#include <vector>

#include "platform/wide_win.h"

// Closes any key already held, so one object can move from path to path without leaking handles.
// After a failure the object stays closed. The request for KEY_ALL_ACCESS means an account without
// write rights to the root gets false.
bool CRegistryKey::OpenOrCreate(const std::string& path) {
    Close();
    HKEY key = nullptr;
    const LONG status = RegCreateKeyExW(m_hRoot, platform::ToWide(path).c_str(), 0, nullptr, REG_OPTION_NON_VOLATILE,
                                        KEY_ALL_ACCESS, nullptr, &key, nullptr);
    if (status != ERROR_SUCCESS) return false;
    m_hKey = key;
    return true;
}

bool CRegistryKey::ReadString(const std::string& name, std::string& text) const {
    text.clear();
    if (m_hKey == nullptr) return false;
    const std::wstring wideName = platform::ToWide(name);
    DWORD type = 0;
    DWORD size = 0;
    if (RegQueryValueExW(m_hKey, wideName.c_str(), nullptr, &type, nullptr, &size) != ERROR_SUCCESS) return false;
    if (type != REG_SZ && type != REG_EXPAND_SZ) return false;
    // The size is in bytes. "abc" stored with its zero is 8 bytes, giving 4 + 1 characters; the
    // extra zero ends text stored without one.
    std::vector<wchar_t> data(size / sizeof(wchar_t) + 1, L'\0');
    if (RegQueryValueExW(m_hKey, wideName.c_str(), nullptr, &type, reinterpret_cast<BYTE*>(data.data()), &size) !=
        ERROR_SUCCESS) {
        return false;
    }
    // The stored size may or may not count the terminating zero; the text ends at the first one.
    text = platform::FromWide(data.data());
    return true;
}

bool CRegistryKey::WriteString(const std::string& name, const std::string& text) {
    if (m_hKey == nullptr) return false;
    const std::wstring wide = platform::ToWide(text);
    const DWORD size = static_cast<DWORD>((wide.size() + 1) * sizeof(wchar_t));
    return RegSetValueExW(m_hKey, platform::ToWide(name).c_str(), 0, REG_SZ,
                          reinterpret_cast<const BYTE*>(wide.c_str()), size) == ERROR_SUCCESS;
}

bool CRegistryKey::ReadDword(const std::string& name, DWORD& value) const {
    if (m_hKey == nullptr) return false;
    DWORD type = 0;
    // Reading into a local leaves the caller's value untouched on failure, so it can hold a
    // default beforehand.
    DWORD stored = 0;
    DWORD size = sizeof stored;
    if (RegQueryValueExW(m_hKey, platform::ToWide(name).c_str(), nullptr, &type, reinterpret_cast<BYTE*>(&stored),
                         &size) != ERROR_SUCCESS ||
        type != REG_DWORD || size != sizeof stored)
        return false;
    value = stored;
    return true;
}

bool CRegistryKey::WriteDword(const std::string& name, DWORD value) {
    if (m_hKey == nullptr) return false;
    return RegSetValueExW(m_hKey, platform::ToWide(name).c_str(), 0, REG_DWORD, reinterpret_cast<const BYTE*>(&value),
                          sizeof value) == ERROR_SUCCESS;
}

void CRegistryKey::Close() {
    if (m_hKey == nullptr) return;
    RegCloseKey(m_hKey);
    m_hKey = nullptr;
}
