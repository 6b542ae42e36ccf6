#pragma once
// A modal dialog from a template. The object is bound at WM_INITDIALOG through the
// DialogBoxParam parameter; each class maps its messages in DialogProc with a switch
// and returns FALSE for what the system's default handling should do.
#include <windows.h>

#include <string>
#include <vector>

class CControl;

class CDialog {
public:
    explicit CDialog(UINT templateId, HWND parent = nullptr);
    virtual ~CDialog();
    CDialog(const CDialog&) = delete;
    CDialog& operator=(const CDialog&) = delete;

    // The end code of the dialog; -1 when it could not be created.
    INT_PTR DoModal();
    HWND GetSafeHwnd() const { return m_hWnd; }
    void EndDialog(int result);

protected:
    // The base binds the controls (DoDataExchange); TRUE lets the system set the focus.
    virtual BOOL OnInitDialog();
    virtual void DoDataExchange() {}
    virtual void OnOK();
    virtual void OnCancel();
    // Commands not taken by a control or by OK / Cancel; false leaves them to the system.
    virtual bool OnCommand(UINT /*id*/, UINT /*code*/) { return false; }
    virtual INT_PTR DialogProc(UINT message, WPARAM wParam, LPARAM lParam);

    // Binds template control id to the object; reflected notifications then reach it.
    void DDX_Control(int id, CControl& control);

    HWND m_hWnd = nullptr;

private:
    static INT_PTR CALLBACK StaticDialogProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);
    INT_PTR HandleCommand(WPARAM wParam, LPARAM lParam);
    CControl* FindControl(HWND hwnd) const;

    HWND m_hParent;
    UINT m_nTemplateId;
    std::vector<CControl*> m_controls;
};
