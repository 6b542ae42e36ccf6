#pragma once
// A template control bound to an object: the object's WindowProc sees the control's messages.
#include <windows.h>

#include <string>

class CControl {
public:
    CControl() = default;
    virtual ~CControl();
    CControl(const CControl&) = delete;
    CControl& operator=(const CControl&) = delete;

    // Takes over an existing control window until it is destroyed.
    bool Attach(HWND hwnd);
    HWND GetSafeHwnd() const { return m_hWnd; }

    std::string GetWindowText() const;
    void SetWindowText(const std::string& text);
    void ShowWindow(int command);
    void Invalidate();

    // Notifications the parent reflects back to the control. False / null: not handled.
    virtual bool OnReflectedCommand(UINT /*code*/) { return false; }
    virtual bool OnReflectedDrawItem(const DRAWITEMSTRUCT& /*item*/) { return false; }
    virtual HBRUSH OnReflectedCtlColor(HDC /*dc*/, UINT /*type*/) { return nullptr; }

protected:
    // Runs when the window is known, before its messages come here.
    virtual void PreSubclassWindow() {}
    virtual LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam);
    LRESULT Default(UINT message, WPARAM wParam, LPARAM lParam);

    HWND m_hWnd = nullptr;

private:
    static LRESULT CALLBACK SubclassProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam,
                                         UINT_PTR id, DWORD_PTR refData);
    void Detach();
};
