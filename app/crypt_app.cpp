#include "app/crypt_app.h"

#include "app/main_dlg.h"

static CCryptApp theApp;

BOOL CCryptApp::InitInstance() {
    EnableControlContainer();
    Enable3dControls();
    CMainDlg dialog;
    m_pMainWnd = &dialog;
    dialog.DoModal();
    m_pMainWnd = nullptr;
    return FALSE;
}
