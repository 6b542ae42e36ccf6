#pragma once
// Base of the system's common dialogs: the owner they are modal to.
#include <windows.h>

class CCommonDialog {
public:
    explicit CCommonDialog(HWND parent) : m_hParent(parent) {}
    virtual ~CCommonDialog() = default;
    CCommonDialog(const CCommonDialog&) = delete;
    CCommonDialog& operator=(const CCommonDialog&) = delete;

    virtual INT_PTR DoModal() = 0;

protected:
    // The owner window for the system dialog: the parent, else the active window.
    HWND PreModal() const;

    HWND m_hParent;
};
