/*
 * Registers the single application object and gives the dialogs what they need from it: the
 * resource module and an owner window. Run stores the instance before InitInstance, so windows
 * opened there load resources from it.
 */
#include "fw/app.h"

#include <commctrl.h>
#include <ole2.h>

#include "fw/dialog.h"
#include "platform/system.h"

CWinApp* CWinApp::s_pApp = nullptr;

CWinApp::CWinApp() : m_strAppName(platform::ProgramName()) { s_pApp = this; }

CWinApp::~CWinApp() {
    if (m_bOleStarted) OleUninitialize();
    // A later object may have registered itself; its pointer must survive.
    if (s_pApp == this) s_pApp = nullptr;
}

HINSTANCE CWinApp::ResourceInstance() {
    return s_pApp != nullptr && s_pApp->m_hInstance != nullptr ? s_pApp->m_hInstance : GetModuleHandleW(nullptr);
}

int CWinApp::Run(HINSTANCE instance) {
    m_hInstance = instance;
    InitInstance();
    return 0;
}

void CWinApp::EnableControlContainer() {
    // SUCCEEDED also accepts S_FALSE, OLE already started on this thread, which needs its own
    // OleUninitialize just the same.
    if (!m_bOleStarted) m_bOleStarted = SUCCEEDED(OleInitialize(nullptr));
}

void CWinApp::Enable3dControls() {
    INITCOMMONCONTROLSEX controls = {sizeof(controls), ICC_STANDARD_CLASSES | ICC_WIN95_CLASSES};
    InitCommonControlsEx(&controls);
}

HWND CWinApp::SafeOwner(HWND parent) {
    HWND owner = parent;
    if (owner == nullptr && s_pApp != nullptr && s_pApp->m_pMainWnd != nullptr) owner = s_pApp->m_pMainWnd->GetSafeHwnd();
    if (owner == nullptr) owner = GetActiveWindow();
    // Modal windows are owned by top-level windows only.
    while (owner != nullptr && (GetWindowLongW(owner, GWL_STYLE) & WS_CHILD) != 0) owner = GetParent(owner);
    return owner;
}
