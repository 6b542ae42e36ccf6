/*
 * Lets the user choose a folder in the shell's browse dialog and keeps its path. The constructor
 * fills the shell's structure and passes the object along as callback data; while DoModal blocks,
 * BrowseCallback turns each shell message into a call of a handler on that object. The chosen item
 * becomes a path only after the dialog has closed.
 */
#include "ui/folder_dialog.h"

#include <cstring>

#include "platform/wide_win.h"

namespace {

// Vista and later name a path of any length; earlier systems stop at MAX_PATH.
using PathFromItemEx = BOOL(WINAPI*)(LPCITEMIDLIST item, PWSTR path, DWORD size, int options);

// Looks the function up at run time, so the program still starts on systems without it; null sends
// PathOf to the short form.
PathFromItemEx LongPathFromItem() {
    HMODULE shell = GetModuleHandleW(L"shell32.dll");
    return shell == nullptr ? nullptr
                            : reinterpret_cast<PathFromItemEx>(
                                  reinterpret_cast<void*>(GetProcAddress(shell, "SHGetPathFromIDListEx")));
}

// The item's file-system path; empty when it has none.
std::string PathOf(LPCITEMIDLIST item) {
    static const PathFromItemEx longForm = LongPathFromItem();
    if (longForm != nullptr) {
        std::wstring path(32768, L'\0');
        // Passing c_str() ends the text at the first null, which drops the unused rest of the
        // 32768 characters.
        return longForm(item, path.data(), static_cast<DWORD>(path.size()), 0) ? platform::FromWide(path.c_str())
                                                                               : std::string();
    }
    wchar_t path[MAX_PATH] = {};
    return SHGetPathFromIDListW(item, path) ? platform::FromWide(path) : std::string();
}

}  // namespace

CFolderDialog::CFolderDialog(const char* title, const char* initialFolder, HWND parent, UINT flags)
    : CCommonDialog(parent), m_bi(), m_displayName(MAX_PATH, L'\0') {
    if (title != nullptr) m_strTitle = platform::ToWide(title);
    if (initialFolder != nullptr) m_strInitialFolder = initialFolder;
    m_bi.hwndOwner = parent;
    // The structure holds bare pointers into m_displayName and m_strTitle, so neither string may
    // be reassigned or resized while it is in use.
    m_bi.pszDisplayName = m_displayName.data();
    m_bi.lpszTitle = m_strTitle.c_str();
    m_bi.ulFlags = flags;
    m_bi.lpfn = BrowseCallback;
    m_bi.lParam = reinterpret_cast<LPARAM>(this);
}

CFolderDialog::~CFolderDialog() { memset(&m_bi, 0, sizeof(m_bi)); }

INT_PTR CFolderDialog::DoModal() {
    m_bi.hwndOwner = PreModal();
    LPITEMIDLIST item = SHBrowseForFolderW(&m_bi);
    // Gives 2 when no item came back, -1 when the item has no file-system path, and 1 when a path
    // was stored.
    if (item == nullptr) return 2;
    m_strFolderPath = PathOf(item);
    // The caller owns the returned item, and PathOf must have read it before it is freed.
    CoTaskMemFree(item);
    return m_strFolderPath.empty() ? -1 : 1;
}

void CFolderDialog::SetSelection(const std::string& path) {
    const std::wstring wide = platform::ToWide(path);
    SendMessageW(m_hBrowseWnd, BFFM_SETSELECTIONW, TRUE, reinterpret_cast<LPARAM>(wide.c_str()));
}

void CFolderDialog::SetStatusText(const std::string& text) {
    const std::wstring wide = platform::ToWide(text);
    SendMessageW(m_hBrowseWnd, BFFM_SETSTATUSTEXTW, 0, reinterpret_cast<LPARAM>(wide.c_str()));
}

void CFolderDialog::OnInitialized() {
    if (!m_strInitialFolder.empty()) SetSelection(m_strInitialFolder);
}

void CFolderDialog::OnSelChanged(LPITEMIDLIST item) {
    // Without this flag the dialog has no status line to write to.
    if ((m_bi.ulFlags & BIF_STATUSTEXT) == 0) return;
    const std::string path = PathOf(item);
    if (!path.empty()) SetStatusText(path);
}

int CFolderDialog::OnValidateFailed(const std::string&) {
    MessageBeep(MB_ICONHAND);
    // A nonzero result keeps the dialog open after a wrong name was typed.
    return 1;
}

void CFolderDialog::OnIUnknown(IUnknown*) {}

int CALLBACK CFolderDialog::BrowseCallback(HWND hwnd, UINT message, LPARAM parameter, LPARAM data) {
    auto* dialog = reinterpret_cast<CFolderDialog*>(data);
    // Set on entry and cleared on exit, so SetSelection and SetStatusText have a window to address
    // only when called from a handler.
    dialog->m_hBrowseWnd = hwnd;
    int result = 0;
    switch (message) {
    case BFFM_INITIALIZED:
        dialog->OnInitialized();
        break;
    case BFFM_SELCHANGED:
        dialog->OnSelChanged(reinterpret_cast<LPITEMIDLIST>(parameter));
        break;
    case BFFM_VALIDATEFAILEDW:
        result = dialog->OnValidateFailed(platform::FromWide(reinterpret_cast<const wchar_t*>(parameter)));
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
