#pragma once
// The plain controls the dialogs bind: list box, edit, static text, push button, check box.
#include "fw/control.h"

class CListBox : public CControl {
public:
    int AddString(const std::string& text);
    void ResetContent();
    int GetCount() const;
    std::string GetText(int index) const;
    int GetHorizontalExtent() const;
    void SetHorizontalExtent(int pixels);
};

class CEdit : public CControl {
public:
    void SetPasswordChar(char shown);
};

class CStatic : public CControl {};

class CButton : public CControl {};

class CCheckBox : public CControl {
public:
    bool IsChecked() const;
    void SetChecked(bool checked);
};
