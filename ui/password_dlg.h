#pragma once
// Asks for a batch's password: twice before encrypting, once before decrypting. An encryption
// also offers the strong container, ticked as the user last left it.
#include <string>

#include "fw/controls.h"
#include "fw/dialog.h"
#include "jobs/password_rule.h"

class CPasswordDlg : public CDialog {
public:
    explicit CPasswordDlg(HWND parent = nullptr);

    int m_nMode;  // set by the caller before DoModal
    std::string m_strPassword;
    bool m_bStrong = false;  // after IDOK of an encryption: the strong container was chosen

protected:
    void DoDataExchange() override;
    BOOL OnInitDialog() override;
    void OnOK() override;

    CStatic m_labelConfirm;
    CEdit m_editConfirm;
    CEdit m_editPassword;
    CCheckBox m_checkStrong;
};
