/*
 * Runs a dialog template modally and routes its messages to a C++ object. DoModal passes the
 * object through the creation parameter, StaticDialogProc stores it in the window, and DialogProc
 * dispatches from there. Owner-draw, colour and command messages arrive at the parent, so they are
 * reflected to the bound control that sent them. Controls are bound during OnInitDialog and
 * forgotten when the window is destroyed.
 */
#include "fw/dialog.h"

#include <algorithm>

#include "fw/app.h"
#include "fw/control.h"

namespace {

// On its owner when it has a visible one, else in the work area; never out of the work area.
void CentreWindow(HWND hwnd) {
    RECT work = {};
    SystemParametersInfoW(SPI_GETWORKAREA, 0, &work, 0);
    RECT around = work;
    HWND owner = GetWindow(hwnd, GW_OWNER);
    // A minimised owner's rectangle lies off the screen, so the work area is used instead.
    if (owner != nullptr && IsWindowVisible(owner) && !IsIconic(owner)) GetWindowRect(owner, &around);
    RECT own = {};
    GetWindowRect(hwnd, &own);
    const int width = own.right - own.left;
    const int height = own.bottom - own.top;
    int x = (around.left + around.right - width) / 2;
    int y = (around.top + around.bottom - height) / 2;
    // The lower bound is applied last, so an oversized dialog keeps its left edge in view: with a
    // work area of 0 to 1000 and a width of 1200, min gives -200 and max brings it back to 0.
    x = std::max<int>(work.left, std::min<int>(x, work.right - width));
    y = std::max<int>(work.top, std::min<int>(y, work.bottom - height));
    SetWindowPos(hwnd, nullptr, x, y, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
}

}  // namespace

CDialog::CDialog(UINT templateId, HWND parent) : m_hParent(parent), m_nTemplateId(templateId) {}

CDialog::~CDialog() = default;

INT_PTR CDialog::DoModal() {
    HWND owner = CWinApp::SafeOwner(m_hParent);
    return DialogBoxParamW(CWinApp::ResourceInstance(), MAKEINTRESOURCEW(m_nTemplateId), owner,
                           StaticDialogProc, reinterpret_cast<LPARAM>(this));
}

void CDialog::EndDialog(int result) { ::EndDialog(m_hWnd, result); }

BOOL CDialog::OnInitDialog() {
    DoDataExchange();
    return TRUE;
}

void CDialog::OnOK() { EndDialog(IDOK); }

void CDialog::OnCancel() { EndDialog(IDCANCEL); }

void CDialog::DDX_Control(int id, CControl& control) {
    // Only controls that attached are listed. The list does not own them, so they must outlive the
    // window.
    if (control.Attach(GetDlgItem(m_hWnd, id))) m_controls.push_back(&control);
}

CControl* CDialog::FindControl(HWND hwnd) const {
    for (CControl* control : m_controls) {
        if (control->GetSafeHwnd() == hwnd) return control;
    }
    return nullptr;
}

INT_PTR CALLBACK CDialog::StaticDialogProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    CDialog* dialog;
    if (message == WM_INITDIALOG) {
        dialog = reinterpret_cast<CDialog*>(lParam);
        dialog->m_hWnd = hwnd;
        SetWindowLongPtrW(hwnd, DWLP_USER, lParam);
    } else {
        dialog = reinterpret_cast<CDialog*>(GetWindowLongPtrW(hwnd, DWLP_USER));
    }
    // Some messages, such as WM_SETFONT, come before WM_INITDIALOG, when no object is stored yet.
    if (dialog == nullptr) return FALSE;
    const INT_PTR result = dialog->DialogProc(message, wParam, lParam);
    // Centred after OnInitDialog has run, so a size changed there is taken into account.
    if (message == WM_INITDIALOG) CentreWindow(hwnd);
    // The window's last message. Clearing the list and handle here leaves no stale pointers if
    // DoModal is called again.
    if (message == WM_NCDESTROY) {
        dialog->m_controls.clear();
        dialog->m_hWnd = nullptr;
    }
    return result;
}

INT_PTR CDialog::DialogProc(UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
    case WM_INITDIALOG:
        return OnInitDialog();
    case WM_COMMAND:
        return HandleCommand(wParam, lParam);
    case WM_DRAWITEM: {
        const auto* item = reinterpret_cast<const DRAWITEMSTRUCT*>(lParam);
        CControl* control = FindControl(item->hwndItem);
        return control != nullptr && control->OnReflectedDrawItem(*item);
    }
    case WM_CTLCOLORSTATIC:
    case WM_CTLCOLORBTN:
    case WM_CTLCOLOREDIT:
    case WM_CTLCOLORLISTBOX: {
        CControl* control = FindControl(reinterpret_cast<HWND>(lParam));
        if (control == nullptr) return FALSE;
        // The colour messages are numbered in sequence from WM_CTLCOLORMSGBOX, so the difference
        // is the CTLCOLOR_ type: WM_CTLCOLORSTATIC, 0x138 - 0x132, gives 6, CTLCOLOR_STATIC.
        const UINT type = message - WM_CTLCOLORMSGBOX;
        // For colour messages the dialog procedure returns the brush itself; null leaves the
        // default colours.
        return reinterpret_cast<INT_PTR>(control->OnReflectedCtlColor(reinterpret_cast<HDC>(wParam), type));
    }
    default:
        return FALSE;
    }
}

INT_PTR CDialog::HandleCommand(WPARAM wParam, LPARAM lParam) {
    const UINT id = LOWORD(wParam);
    const UINT code = HIWORD(wParam);
    CControl* control = lParam != 0 ? FindControl(reinterpret_cast<HWND>(lParam)) : nullptr;
    // The control comes first: if it handles the notification, neither OnOK, OnCancel nor
    // OnCommand runs.
    if (control != nullptr && control->OnReflectedCommand(code)) return TRUE;
    // A zero lParam means no control sent it, as when Escape is pressed in a dialog without a
    // Cancel button. Other notifications from a control with these ids go on to OnCommand.
    if (code == BN_CLICKED || lParam == 0) {
        if (id == IDOK) {
            OnOK();
            return TRUE;
        }
        if (id == IDCANCEL) {
            OnCancel();
            return TRUE;
        }
    }
    return OnCommand(id, code);
}
