/*
 * Turns a click on either choice button into m_nMode and closes the dialog; other commands are
 * left unhandled.
 */
#include "ui/mode_choice_dlg.h"

#include "res/resource.h"

CModeChoiceDlg::CModeChoiceDlg(HWND parent) : CDialog(IDD_MODE_CHOICE, parent) {}

bool CModeChoiceDlg::OnCommand(UINT id, UINT code) {
    if (code != BN_CLICKED || (id != IDC_CHOOSE_ENCRYPT && id != IDC_CHOOSE_DECRYPT)) return false;
    m_nMode = id == IDC_CHOOSE_ENCRYPT ? WALK_ENCRYPT : WALK_DECRYPT;
    EndDialog(IDOK);
    return true;
}
