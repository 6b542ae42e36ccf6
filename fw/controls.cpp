/*
 * Wraps the standard control messages in typed calls, converting text between the program's
 * strings and the wide strings Windows takes. Each call goes straight to the window; no state is
 * kept here, so a control must be attached first.
 */
#include "fw/controls.h"

#include <vector>

#include "platform/wide_win.h"

int CListBox::AddString(const std::string& text) {
    const std::wstring wide = platform::ToWide(text);
    return static_cast<int>(SendMessageW(m_hWnd, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(wide.c_str())));
}

void CListBox::ResetContent() { SendMessageW(m_hWnd, LB_RESETCONTENT, 0, 0); }

int CListBox::GetCount() const { return static_cast<int>(SendMessageW(m_hWnd, LB_GETCOUNT, 0, 0)); }

std::string CListBox::GetText(int index) const {
    const LRESULT length = SendMessageW(m_hWnd, LB_GETTEXTLEN, index, 0);
    // An index outside the list gives an empty string, the same as an empty item.
    if (length == LB_ERR) return std::string();
    std::vector<wchar_t> text(length + 1, L'\0');
    const LRESULT copied = SendMessageW(m_hWnd, LB_GETTEXT, index, reinterpret_cast<LPARAM>(text.data()));
    return copied == LB_ERR ? std::string() : platform::FromWide(std::wstring(text.data(), copied));
}

int CListBox::GetHorizontalExtent() const {
    return static_cast<int>(SendMessageW(m_hWnd, LB_GETHORIZONTALEXTENT, 0, 0));
}

void CListBox::SetHorizontalExtent(int pixels) { SendMessageW(m_hWnd, LB_SETHORIZONTALEXTENT, pixels, 0); }

void CEdit::SetPasswordChar(char shown) {
    // The cast avoids sign extension: a char of 0xB7 must arrive as 183, not as a huge WPARAM.
    // Zero shows the text unmasked.
    SendMessageW(m_hWnd, EM_SETPASSWORDCHAR, static_cast<unsigned char>(shown), 0);
}

// The indeterminate state of a three-state box counts as unchecked.
bool CCheckBox::IsChecked() const { return SendMessageW(m_hWnd, BM_GETCHECK, 0, 0) == BST_CHECKED; }

void CCheckBox::SetChecked(bool checked) {
    SendMessageW(m_hWnd, BM_SETCHECK, checked ? BST_CHECKED : BST_UNCHECKED, 0);
}
