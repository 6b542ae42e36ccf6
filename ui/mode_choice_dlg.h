#pragma once
// Asks whether paths given from outside (a drop, the command line) are to be encrypted or decrypted.
#include "fw/dialog.h"
#include "jobs/crypt_jobs.h"

class CModeChoiceDlg : public CDialog {
public:
    explicit CModeChoiceDlg(HWND parent = nullptr);

    // IDOK when a mode was chosen (m_nMode), IDCANCEL otherwise.
    WalkMode m_nMode = WALK_ENCRYPT;

protected:
    bool OnCommand(UINT id, UINT code) override;
};
