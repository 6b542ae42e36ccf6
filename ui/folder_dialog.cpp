#include "ui/folder_dialog.h"

#include <cstring>

CFolderDialog::CFolderDialog(const char* title, const char* initialFolder, HWND parent, UINT flags)
    : CCommonDialog(parent), m_bi(), m_szInitialFolder(), m_szFolderPath(), m_displayName(MAX_PATH, '\0') {
    if (title != nullptr) m_strTitle = title;
    m_bi.hwndOwner = parent;
    m_bi.pszDisplayName = m_displayName.data();
    m_bi.lpszTitle = m_strTitle.c_str();
    m_bi.ulFlags = flags;
    m_bi.lpfn = BrowseCallback;
    m_bi.lParam = reinterpret_cast<LPARAM>(this);
    if (initialFolder != nullptr) lstrcpynA(m_szInitialFolder, initialFolder, MAX_PATH);
}

CFolderDialog::~CFolderDialog() { memset(&m_bi, 0, sizeof(m_bi)); }

INT_PTR CFolderDialog::DoModal() {
    m_bi.hwndOwner = PreModal();
    LPITEMIDLIST item = SHBrowseForFolderA(&m_bi);
    if (item == nullptr) return 2;
    const bool hasPath = SHGetPathFromIDListA(item, m_szFolderPath) != FALSE;
    CoTaskMemFree(item);
    return hasPath ? 1 : -1;
}

void CFolderDialog::SetSelection(const char* path) {
    SendMessageA(m_hBrowseWnd, BFFM_SETSELECTIONA, TRUE, reinterpret_cast<LPARAM>(path));
}

void CFolderDialog::SetStatusText(const char* text) {
    SendMessageA(m_hBrowseWnd, BFFM_SETSTATUSTEXTA, 0, reinterpret_cast<LPARAM>(text));
}

void CFolderDialog::OnInitialized() {
    if (m_szInitialFolder[0] != '\0') SetSelection(m_szInitialFolder);
}

void CFolderDialog::OnSelChanged(LPITEMIDLIST item) {
    if ((m_bi.ulFlags & BIF_STATUSTEXT) == 0) return;
    char path[MAX_PATH] = {};
    if (SHGetPathFromIDListA(item, path)) SetStatusText(path);
}

int CFolderDialog::OnValidateFailed(const char*) {
    MessageBeep(MB_ICONHAND);
    return 1;
}

void CFolderDialog::OnIUnknown(IUnknown*) {}

int CALLBACK CFolderDialog::BrowseCallback(HWND hwnd, UINT message, LPARAM parameter, LPARAM data) {
    auto* dialog = reinterpret_cast<CFolderDialog*>(data);
    dialog->m_hBrowseWnd = hwnd;
    int result = 0;
    switch (message) {
    case BFFM_INITIALIZED:
        dialog->OnInitialized();
        break;
    case BFFM_SELCHANGED:
        dialog->OnSelChanged(reinterpret_cast<LPITEMIDLIST>(parameter));
        break;
    case BFFM_VALIDATEFAILEDA:
        result = dialog->OnValidateFailed(reinterpret_cast<const char*>(parameter));
        break;
    case BFFM_IUNKNOWN:
        dialog->OnIUnknown(reinterpret_cast<IUnknown*>(parameter));
        break;
    default:
        break;
    }
    dialog->m_hBrowseWnd = nullptr;
    return result;
}
