/*
 * Runs one password dialog in two shapes chosen by m_nMode, which must be set before the window
 * opens. OnInitDialog hides or fills the controls to suit, and OnOK publishes the results only
 * after PasswordRefusal has nothing to object.
 */
#include "ui/password_dlg.h"

#include "fw/message_box.h"
#include "res/resource.h"
#include "ui/strong_choice.h"

CPasswordDlg::CPasswordDlg(HWND parent) : CDialog(IDD_PASSWORD, parent), m_nMode(0) {}

void CPasswordDlg::DoDataExchange() {
    DDX_Control(IDC_PASSWORD_CONFIRM_LABEL, m_labelConfirm);
    DDX_Control(IDC_PASSWORD_CONFIRM, m_editConfirm);
    DDX_Control(IDC_PASSWORD, m_editPassword);
    DDX_Control(IDC_PASSWORD_STRONG, m_checkStrong);
}

BOOL CPasswordDlg::OnInitDialog() {
    CDialog::OnInitDialog();
    m_editPassword.SetPasswordChar('*');
    m_editConfirm.SetPasswordChar('*');
    if (m_nMode == PWD_EXISTING) {
        // Decryption knows each file's container by itself.
        m_labelConfirm.ShowWindow(SW_HIDE);
        m_editConfirm.ShowWindow(SW_HIDE);
        m_checkStrong.ShowWindow(SW_HIDE);
    } else {
        m_checkStrong.SetChecked(strong_choice::Load());
    }
    SetFocus(m_editPassword.GetSafeHwnd());
    return FALSE;  // the focus is set
}

void CPasswordDlg::OnOK() {
    const PasswordMode mode = m_nMode == PWD_NEW ? PWD_NEW : PWD_EXISTING;
    const std::string password = m_editPassword.GetWindowText();
    // The confirmation field is hidden for an existing password, so the password stands in as its
    // own repeat and cannot mismatch.
    const std::string repeat = mode == PWD_NEW ? m_editConfirm.GetWindowText() : password;
    const std::string refusal = PasswordRefusal(mode, password, repeat);
    if (!refusal.empty()) {
        AppMessageBox(refusal);
        // Without EndDialog the dialog stays open for another try, and m_strPassword keeps its
        // earlier value.
        return;
    }
    m_strPassword = password;
    if (mode == PWD_NEW) {
        m_bStrong = m_checkStrong.IsChecked();
        strong_choice::Save(m_bStrong);
    }
    EndDialog(IDOK);
}
