/*
 * Points one OPENFILENAME structure at text buffers owned by the same object, then reads the
 * selection back out of the name buffer. The hook receives the object through lCustData and passes
 * notifications on to the virtual OnNotify. The positions handed out by the accessors are pointers
 * into that buffer, so they hold only while the object lives and the buffer is not rewritten.
 */
#include "fw/file_dialog.h"

#include <cwchar>

#include "platform/fs.h"
#include "platform/wide_win.h"

namespace {

const DWORD LONGEST_PATH = 32768;

}  // namespace

CFileDialog::CFileDialog(bool open, const char* defaultExtension, const char* fileName, DWORD flags,
                         const char* filter, HWND parent)
    : CCommonDialog(parent), m_ofn(), m_bOpenFileDialog(open), m_fileName(LONGEST_PATH, L'\0'),
      m_fileTitle(MAX_PATH, L'\0') {
    m_ofn.lStructSize = sizeof(m_ofn);
    m_ofn.lpstrFile = m_fileName.data();
    m_ofn.nMaxFile = LONGEST_PATH;
    m_ofn.lpstrFileTitle = m_fileTitle.data();
    m_ofn.nMaxFileTitle = MAX_PATH;
    // A hooked explorer dialog loses its resizing unless OFN_ENABLESIZING asks for it.
    m_ofn.Flags = flags | OFN_EXPLORER | OFN_ENABLEHOOK | OFN_ENABLESIZING;
    m_ofn.lpfnHook = HookProc;
    m_ofn.lCustData = reinterpret_cast<LPARAM>(this);
    if (defaultExtension != nullptr) {
        // Windows appends at most three characters of it; some systems append it whole.
        m_strDefaultExtension = platform::ToWide(defaultExtension).substr(0, 3);
        m_ofn.lpstrDefExt = m_strDefaultExtension.c_str();
    }
    if (fileName != nullptr) lstrcpynW(m_fileName.data(), platform::ToWide(fileName).c_str(), LONGEST_PATH);
    if (filter != nullptr) {
        m_strFilter = platform::ToWide(filter);
        // "All Files (*.*)|*.*||" becomes two zero-terminated strings and the extra zero that ends
        // the list.
        for (wchar_t& c : m_strFilter) {
            if (c == L'|') c = L'\0';
        }
        m_ofn.lpstrFilter = m_strFilter.c_str();
    }
}

void CFileDialog::ClearNameBufferTail() {
    const size_t used = wcsnlen(m_ofn.lpstrFile, m_ofn.nMaxFile);
    // For "a.txt" used is 5: index 5 keeps its terminator and clearing starts at 6. The test also
    // stops the unsigned count from wrapping when the buffer has no terminator.
    if (used + 1 < m_ofn.nMaxFile) wmemset(m_ofn.lpstrFile + used + 1, L'\0', m_ofn.nMaxFile - used - 1);
}

BOOL CFileDialog::RunSystemDialog(OPENFILENAMEW& ofn) const {
    return m_bOpenFileDialog ? GetOpenFileNameW(&ofn) : GetSaveFileNameW(&ofn);
}

UINT_PTR CALLBACK CFileDialog::HookProc(HWND hwnd, UINT message, WPARAM, LPARAM lParam) {
    if (message == WM_INITDIALOG) {
        // The object is stored in the window here; a WM_NOTIFY that came earlier would find null
        // and be answered with 0.
        SetWindowLongPtrW(hwnd, DWLP_USER, reinterpret_cast<const OPENFILENAMEW*>(lParam)->lCustData);
        return TRUE;
    }
    if (message != WM_NOTIFY) return 0;
    auto* dialog = reinterpret_cast<CFileDialog*>(GetWindowLongPtrW(hwnd, DWLP_USER));
    if (dialog == nullptr) return 0;
    return dialog->OnNotify(hwnd, *reinterpret_cast<const OFNOTIFYW*>(lParam));
}

UINT_PTR CFileDialog::OnNotify(HWND, const OFNOTIFYW&) { return 0; }

std::string CFileDialog::GetPathName() const {
    const wchar_t* position = GetStartPosition();
    return position != nullptr ? GetNextPathName(position) : std::string();
}

const wchar_t* CFileDialog::GetStartPosition() const {
    return m_ofn.lpstrFile != nullptr && m_ofn.lpstrFile[0] != L'\0' ? m_ofn.lpstrFile : nullptr;
}

// One file: "path\0\0". Several: "folder\0name\0name\0\0", each name joined to the folder.
std::string CFileDialog::GetNextPathName(const wchar_t*& position) const {
    const wchar_t* first = m_ofn.lpstrFile;
    const wchar_t* afterFirst = first + wcslen(first) + 1;
    // The flag is tested first because without it the text after the terminator means nothing.
    const bool several = (m_ofn.Flags & OFN_ALLOWMULTISELECT) != 0 && *afterFirst != L'\0';
    if (!several) {
        position = nullptr;
        return platform::FromWide(first);
    }
    // With "C:\pics", "a.png", "b.png" in the buffer, the first call skips the folder and returns
    // it joined to a.png; the second returns b.png's path and sets position to null.
    if (position == first) position = afterFirst;
    const std::string path = platform::JoinPath(platform::FromWide(first), platform::FromWide(position));
    position += wcslen(position) + 1;
    if (*position == L'\0') position = nullptr;
    return path;
}
