#include "fw/controls.h"

#include <vector>

int CListBox::AddString(const std::string& text) {
    return static_cast<int>(SendMessageA(m_hWnd, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(text.c_str())));
}

void CListBox::ResetContent() { SendMessageA(m_hWnd, LB_RESETCONTENT, 0, 0); }

int CListBox::GetCount() const { return static_cast<int>(SendMessageA(m_hWnd, LB_GETCOUNT, 0, 0)); }

std::string CListBox::GetText(int index) const {
    const LRESULT length = SendMessageA(m_hWnd, LB_GETTEXTLEN, index, 0);
    if (length == LB_ERR) return std::string();
    std::vector<char> text(length + 1, '\0');
    const LRESULT copied = SendMessageA(m_hWnd, LB_GETTEXT, index, reinterpret_cast<LPARAM>(text.data()));
    return copied == LB_ERR ? std::string() : std::string(text.data(), copied);
}

int CListBox::GetHorizontalExtent() const {
    return static_cast<int>(SendMessageA(m_hWnd, LB_GETHORIZONTALEXTENT, 0, 0));
}

void CListBox::SetHorizontalExtent(int pixels) { SendMessageA(m_hWnd, LB_SETHORIZONTALEXTENT, pixels, 0); }

void CEdit::SetPasswordChar(char shown) {
    SendMessageA(m_hWnd, EM_SETPASSWORDCHAR, static_cast<unsigned char>(shown), 0);
}
