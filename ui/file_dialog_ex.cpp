/*
 * Runs the system's open or save dialog on an extended copy of the base class's name structure.
 * DoModal fills the copy from m_ofn, and results travel back through CopyBackToBase, both on each
 * notification and after the dialog closes.
 */
#include "ui/file_dialog_ex.h"

#include <cstring>

static_assert(sizeof(OPENFILENAME_NT4W) == 76, "the base name structure is the 76-byte form");
static_assert(sizeof(OPENFILENAMEW) == 88, "the extended name structure is the 88-byte form");

CFileDialogEx::CFileDialogEx(bool open, const char* defaultExtension, const char* fileName, DWORD flags,
                             const char* filter, HWND parent)
    : CFileDialog(open, defaultExtension, fileName, flags, filter, parent), m_ofnEx() {}

bool CFileDialogEx::IsWin2000OrLater() {
    OSVERSIONINFOEXW extended = {};
    extended.dwOSVersionInfoSize = sizeof(extended);
    OSVERSIONINFOW plain = {};
    plain.dwOSVersionInfoSize = sizeof(plain);
    const OSVERSIONINFOW* version = nullptr;
    // The plain form is tried when the system rejects the larger one; if both fail, the answer is
    // false.
    if (GetVersionExW(reinterpret_cast<OSVERSIONINFOW*>(&extended))) {
        version = reinterpret_cast<const OSVERSIONINFOW*>(&extended);
    } else if (GetVersionExW(&plain)) {
        version = &plain;
    }
    return version != nullptr && version->dwPlatformId == VER_PLATFORM_WIN32_NT && version->dwMajorVersion >= 5;
}

void CFileDialogEx::CopyBackToBase() {
    // The base form is the leading part of the extended one. The copy also brings over the size
    // field, which may say 88, so it is set back to 76.
    memcpy(&m_ofn, &m_ofnEx, sizeof(m_ofn));
    m_ofn.lStructSize = sizeof(m_ofn);
}

INT_PTR CFileDialogEx::DoModal() {
    ClearNameBufferTail();
    HWND focus = GetFocus();
    m_ofn.hwndOwner = PreModal();
    const bool reenableOwner = m_ofn.hwndOwner != nullptr && IsWindowEnabled(m_ofn.hwndOwner);
    if (reenableOwner) EnableWindow(m_ofn.hwndOwner, FALSE);

    memset(&m_ofnEx, 0, sizeof(m_ofnEx));
    memcpy(&m_ofnEx, &m_ofn, sizeof(m_ofn));
    if (IsWin2000OrLater()) m_ofnEx.lStructSize = sizeof(m_ofnEx);
    const BOOL result = RunSystemDialog(m_ofnEx);
    CopyBackToBase();

    // The owner is enabled before the focus returns, since a disabled window cannot take it.
    if (reenableOwner) EnableWindow(m_ofn.hwndOwner, TRUE);
    if (focus != nullptr && IsWindow(focus)) SetFocus(focus);
    return result ? IDOK : IDCANCEL;
}

UINT_PTR CFileDialogEx::OnNotify(HWND dialog, const OFNOTIFYW& notify) {
    CopyBackToBase();
    return CFileDialog::OnNotify(dialog, notify);
}
