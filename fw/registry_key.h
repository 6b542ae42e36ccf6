#pragma once
// One registry key under a root, opened or created by path, holding string and number values.
// The key is closed by Close or by the destructor.
#include <windows.h>

#include <string>

class CRegistryKey {
public:
    explicit CRegistryKey(HKEY root = HKEY_LOCAL_MACHINE) : m_hRoot(root) {}
    ~CRegistryKey() { Close(); }
    CRegistryKey(const CRegistryKey&) = delete;
    CRegistryKey& operator=(const CRegistryKey&) = delete;

    // Opens the key, creating it (non-volatile, default security) when it is missing.
    bool OpenOrCreate(const std::string& path);
    // The stored string, or empty (and false) when the value is missing or not a string.
    bool ReadString(const std::string& name, std::string& text) const;
    // Stores text as REG_SZ with its terminating zero.
    bool WriteString(const std::string& name, const std::string& text);
    // The stored REG_DWORD, or false when the value is missing or of another type.
    bool ReadDword(const std::string& name, DWORD& value) const;
    bool WriteDword(const std::string& name, DWORD value);
    void Close();
    bool IsOpen() const { return m_hKey != nullptr; }

private:
    HKEY m_hRoot;
    HKEY m_hKey = nullptr;
};
