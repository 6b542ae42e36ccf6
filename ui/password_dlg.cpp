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
    const std::string password = m_editPassword.GetWindowText();
    if (m_nMode == PWD_NEW && password != m_editConfirm.GetWindowText()) {
        AppMessageBox("密码不一致，请重新输入");
        return;
    }
    if (password.empty()) {
        AppMessageBox("密码不能为空！");
        return;
    }
    m_strPassword = password;
    EndDialog(IDOK);
}
