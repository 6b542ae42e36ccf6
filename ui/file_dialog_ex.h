#pragma once
// The open / save picker. On Windows 2000 and later the system gets the 88-byte form of
// the name structure (the places bar and the newer look); older systems the 76-byte one.
#include "fw/file_dialog.h"

class CFileDialogEx : public CFileDialog {
public:
    CFileDialogEx(bool open, const char* defaultExtension, const char* fileName, DWORD flags, const char* filter,
                  HWND parent);

    // IDOK when the user confirmed; IDCANCEL otherwise, also when the system dialog failed.
    INT_PTR DoModal() override;

    static bool IsWin2000OrLater();

protected:
    // The framework's accessors read m_ofn; keep it current while the dialog is open.
    UINT_PTR OnNotify(HWND dialog, const OFNOTIFYW& notify) override;

private:
    void CopyBackToBase();

    OPENFILENAMEW m_ofnEx;
};
