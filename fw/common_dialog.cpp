/*
 * Finds a system dialog's owner through the application's rules for missing parents.
 */
#include "fw/common_dialog.h"

#include "fw/app.h"

HWND CCommonDialog::PreModal() const { return CWinApp::SafeOwner(m_hParent); }
