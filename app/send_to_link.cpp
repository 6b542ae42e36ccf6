/*
 * Makes, finds and deletes one .lnk file in the user's SendTo folder, building it with the shell's
 * COM objects. Checking, creating and removing each begin with LinkPath and report false when it
 * is empty. Create keeps COM and its interfaces in scope objects, so an early return releases what
 * it had got.
 */
#include "app/send_to_link.h"

#include <windows.h>

#include <objbase.h>
#include <shlobj.h>

namespace send_to {

namespace {

const wchar_t LINK_NAME[] = L"\\大文件加密.lnk";

// CoInitialize also succeeds, with S_FALSE, on a thread that already has COM, and that call needs
// its own CoUninitialize; a failed one must not be balanced.
class CComScope {
public:
    CComScope() : m_hr(CoInitialize(nullptr)) {}
    ~CComScope() {
        if (SUCCEEDED(m_hr)) CoUninitialize();
    }
    CComScope(const CComScope&) = delete;
    CComScope& operator=(const CComScope&) = delete;
    bool Ok() const { return SUCCEEDED(m_hr); }

private:
    HRESULT m_hr;
};

// Releases the interface it holds.
template <class T>
class CComRef {
public:
    CComRef() = default;
    ~CComRef() {
        if (m_p != nullptr) m_p->Release();
    }
    CComRef(const CComRef&) = delete;
    CComRef& operator=(const CComRef&) = delete;
    T* operator->() const { return m_p; }
    void** Out() { return reinterpret_cast<void**>(&m_p); }

private:
    T* m_p = nullptr;
};

std::wstring ProgramPath() {
    wchar_t path[MAX_PATH] = {};
    // A path that does not fit is cut and reported as MAX_PATH long, so 259 characters are the
    // longest accepted; a longer one gives an empty string, not a cut target.
    const DWORD length = GetModuleFileNameW(nullptr, path, MAX_PATH);
    return length > 0 && length < MAX_PATH ? std::wstring(path, length) : std::wstring();
}

}  // namespace

std::wstring LinkPath() {
    wchar_t folder[MAX_PATH] = {};
    if (FAILED(SHGetFolderPathW(nullptr, CSIDL_SENDTO | CSIDL_FLAG_CREATE, nullptr, SHGFP_TYPE_CURRENT, folder)))
        return std::wstring();
    return folder + std::wstring(LINK_NAME);
}

bool Exists() {
    const std::wstring link = LinkPath();
    return !link.empty() && GetFileAttributesW(link.c_str()) != INVALID_FILE_ATTRIBUTES;
}

bool Create() {
    const std::wstring link = LinkPath(), program = ProgramPath();
    if (link.empty() || program.empty()) return false;
    // Declared before the interfaces: locals die in reverse order, so the interfaces are released
    // while COM is still up.
    CComScope com;
    if (!com.Ok()) return false;
    CComRef<IShellLinkW> shortcut;
    if (FAILED(CoCreateInstance(CLSID_ShellLink, nullptr, CLSCTX_INPROC_SERVER, IID_IShellLinkW, shortcut.Out())))
        return false;
    const std::wstring folder = program.substr(0, program.find_last_of(L'\\'));
    if (FAILED(shortcut->SetPath(program.c_str())) || FAILED(shortcut->SetWorkingDirectory(folder.c_str())) ||
        FAILED(shortcut->SetIconLocation(program.c_str(), 0)))
        return false;
    CComRef<IPersistFile> file;
    if (FAILED(shortcut->QueryInterface(IID_IPersistFile, file.Out()))) return false;
    return SUCCEEDED(file->Save(link.c_str(), TRUE));
}

bool Remove() {
    const std::wstring link = LinkPath();
    return !link.empty() && DeleteFileW(link.c_str()) != FALSE;
}

}  // namespace send_to
