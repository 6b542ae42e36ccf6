#pragma once
// Asks for a batch's password: twice before encrypting, once before decrypting.
#include <string>

#include "fw/controls.h"
#include "fw/dialog.h"
#include "jobs/password_rule.h"

class CPasswordDlg : public CDialog {
public:
    explicit CPasswordDlg(HWND parent = nullptr);

    int m_nMode;  // set by the caller before DoModal
    std::string m_strPassword;

protected:
    void DoDataExchange() override;
    BOOL OnInitDialog() override;
    void OnOK() override;

    CStatic m_labelConfirm;
    CEdit m_editConfirm;
    CEdit m_editPassword;
};
