/*
 * Subclasses an existing window so that its messages reach a C++ object's virtual WindowProc, and
 * what that does not handle goes on through Default to the window's former procedure. The link
 * ends when the window or the object is destroyed, whichever comes first.
 */
#include "fw/control.h"

#include <commctrl.h>

#include <vector>

#include "platform/wide_win.h"

namespace {
// The procedure and this id together name the subclass, so removal must use the same pair.
const UINT_PTR SUBCLASS_ID = 1;
}

CControl::~CControl() { Detach(); }

bool CControl::Attach(HWND hwnd) {
    if (m_hWnd != nullptr || hwnd == nullptr) return false;
    m_hWnd = hwnd;
    // m_hWnd is already set, so an override can use the window.
    PreSubclassWindow();
    if (!SetWindowSubclass(hwnd, SubclassProc, SUBCLASS_ID, reinterpret_cast<DWORD_PTR>(this))) {
        m_hWnd = nullptr;
        return false;
    }
    return true;
}

void CControl::Detach() {
    if (m_hWnd == nullptr) return;
    RemoveWindowSubclass(m_hWnd, SubclassProc, SUBCLASS_ID);
    m_hWnd = nullptr;
}

LRESULT CALLBACK CControl::SubclassProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam, UINT_PTR,
                                        DWORD_PTR refData) {
    CControl* control = reinterpret_cast<CControl*>(refData);
    if (message == WM_NCDESTROY) {
        // Detaching clears m_hWnd, so the call below uses the hwnd parameter. WindowProc overrides
        // do not see this message.
        control->Detach();
        return DefSubclassProc(hwnd, message, wParam, lParam);
    }
    return control->WindowProc(message, wParam, lParam);
}

LRESULT CControl::WindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
    return Default(message, wParam, lParam);
}

LRESULT CControl::Default(UINT message, WPARAM wParam, LPARAM lParam) {
    return DefSubclassProc(m_hWnd, message, wParam, lParam);
}

std::string CControl::GetWindowText() const {
    const int length = GetWindowTextLengthW(m_hWnd);
    // One more for the terminating null, which the reported length leaves out.
    std::vector<wchar_t> text(length + 1, L'\0');
    const int copied = ::GetWindowTextW(m_hWnd, text.data(), length + 1);
    return platform::FromWide(std::wstring(text.data(), copied > 0 ? copied : 0));
}

void CControl::SetWindowText(const std::string& text) { ::SetWindowTextW(m_hWnd, platform::ToWide(text).c_str()); }

void CControl::ShowWindow(int command) { ::ShowWindow(m_hWnd, command); }

void CControl::Invalidate() { InvalidateRect(m_hWnd, nullptr, TRUE); }
