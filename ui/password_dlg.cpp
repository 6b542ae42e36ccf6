#include "ui/password_dlg.h"

#include "fw/message_box.h"
#include "res/resource.h"

CPasswordDlg::CPasswordDlg(HWND parent) : CDialog(IDD_PASSWORD, parent), m_nMode(0) {}

void CPasswordDlg::DoDataExchange() {
    DDX_Control(IDC_PASSWORD_CONFIRM_LABEL, m_labelConfirm);
    DDX_Control(IDC_PASSWORD_CONFIRM, m_editConfirm);
    DDX_Control(IDC_PASSWORD, m_editPassword);
}

BOOL CPasswordDlg::OnInitDialog() {
    CDialog::OnInitDialog();
    m_editPassword.SetPasswordChar('*');
    m_editConfirm.SetPasswordChar('*');
    if (m_nMode == PWD_EXISTING) {
        m_labelConfirm.ShowWindow(SW_HIDE);
        m_editConfirm.ShowWindow(SW_HIDE);
    }
    SetFocus(m_editPassword.GetSafeHwnd());
    return FALSE;  // the focus is set
}

void CPasswordDlg::OnOK() {
    const PasswordMode mode = m_nMode == PWD_NEW ? PWD_NEW : PWD_EXISTING;
    const std::string password = m_editPassword.GetWindowText();
    const std::string repeat = mode == PWD_NEW ? m_editConfirm.GetWindowText() : password;
    const std::string refusal = PasswordRefusal(mode, password, repeat);
    if (!refusal.empty()) {
        AppMessageBox(refusal);
        return;
    }
    m_strPassword = password;
    EndDialog(IDOK);
}
