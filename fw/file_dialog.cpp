#include "fw/file_dialog.h"

#include <cstring>

#include "platform/fs.h"

CFileDialog::CFileDialog(bool open, const char* defaultExtension, const char* fileName, DWORD flags,
                         const char* filter, HWND parent)
    : CCommonDialog(parent), m_ofn(), m_bOpenFileDialog(open) {
    m_ofn.lStructSize = sizeof(m_ofn);
    m_ofn.lpstrFile = m_szFileName;
    m_ofn.nMaxFile = MAX_PATH;
    m_ofn.lpstrFileTitle = m_szFileTitle;
    m_ofn.nMaxFileTitle = MAX_PATH;
    m_ofn.Flags = flags | OFN_EXPLORER | OFN_ENABLEHOOK | OFN_ENABLESIZING;
    m_ofn.lpfnHook = HookProc;
    m_ofn.lCustData = reinterpret_cast<LPARAM>(this);
    if (defaultExtension != nullptr) {
        // Windows appends at most three characters of it; some systems append it whole.
        m_strDefaultExtension = std::string(defaultExtension).substr(0, 3);
        m_ofn.lpstrDefExt = m_strDefaultExtension.c_str();
    }
    if (fileName != nullptr) lstrcpynA(m_szFileName, fileName, MAX_PATH);
    if (filter != nullptr) {
        m_strFilter = filter;
        for (char& c : m_strFilter) {
            if (c == '|') c = '\0';
        }
        m_ofn.lpstrFilter = m_strFilter.c_str();
    }
}

void CFileDialog::ClearNameBufferTail() {
    const size_t used = strnlen(m_ofn.lpstrFile, m_ofn.nMaxFile);
    if (used + 1 < m_ofn.nMaxFile) memset(m_ofn.lpstrFile + used + 1, 0, m_ofn.nMaxFile - used - 1);
}

BOOL CFileDialog::RunSystemDialog(OPENFILENAMEA& ofn) const {
    return m_bOpenFileDialog ? GetOpenFileNameA(&ofn) : GetSaveFileNameA(&ofn);
}

UINT_PTR CALLBACK CFileDialog::HookProc(HWND hwnd, UINT message, WPARAM, LPARAM lParam) {
    if (message == WM_INITDIALOG) {
        SetWindowLongPtrA(hwnd, DWLP_USER, reinterpret_cast<const OPENFILENAMEA*>(lParam)->lCustData);
        return TRUE;
    }
    if (message != WM_NOTIFY) return 0;
    auto* dialog = reinterpret_cast<CFileDialog*>(GetWindowLongPtrA(hwnd, DWLP_USER));
    if (dialog == nullptr) return 0;
    return dialog->OnNotify(hwnd, *reinterpret_cast<const OFNOTIFYA*>(lParam));
}

UINT_PTR CFileDialog::OnNotify(HWND, const OFNOTIFYA&) { return 0; }

std::string CFileDialog::GetPathName() const {
    const char* position = GetStartPosition();
    return position != nullptr ? GetNextPathName(position) : std::string();
}

const char* CFileDialog::GetStartPosition() const {
    return m_ofn.lpstrFile != nullptr && m_ofn.lpstrFile[0] != '\0' ? m_ofn.lpstrFile : nullptr;
}

// One file: "path\0\0". Several: "folder\0name\0name\0\0", each name joined to the folder.
std::string CFileDialog::GetNextPathName(const char*& position) const {
    const char* buffer = m_ofn.lpstrFile;
    const char* first = buffer;
    const char* afterFirst = first + strlen(first) + 1;
    const bool several = (m_ofn.Flags & OFN_ALLOWMULTISELECT) != 0 && *afterFirst != '\0';
    if (!several) {
        position = nullptr;
        return std::string(first);
    }
    if (position == first) position = afterFirst;
    const std::string path = platform::JoinPath(first, position);
    position += strlen(position) + 1;
    if (*position == '\0') position = nullptr;
    return path;
}
