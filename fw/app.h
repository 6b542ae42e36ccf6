#pragma once
// The application object: one static instance; WinMain runs its InitInstance.
#include <windows.h>

#include <string>

class CDialog;

class CWinApp {
public:
    CWinApp();
    virtual ~CWinApp();
    CWinApp(const CWinApp&) = delete;
    CWinApp& operator=(const CWinApp&) = delete;

    // Runs the program's windows modally; the program ends when it returns, without a
    // message loop of the application's own (the result says whether one was wanted).
    virtual BOOL InitInstance() = 0;
    int Run(HINSTANCE instance);

    static CWinApp* Instance() { return s_pApp; }
    static HINSTANCE ResourceInstance();
    // The title of the application's message boxes: the program file's name without extension.
    const std::string& AppName() const { return m_strAppName; }
    // The owner of a modal window given no parent: the main window, else the active one.
    static HWND SafeOwner(HWND parent);

    CDialog* m_pMainWnd = nullptr;

protected:
    // Common controls (subclassing, tracking) and OLE (the new-style folder browser).
    void EnableControlContainer();
    void Enable3dControls();

private:
    static CWinApp* s_pApp;
    HINSTANCE m_hInstance = nullptr;
    std::string m_strAppName;
    bool m_bOleStarted = false;
};
