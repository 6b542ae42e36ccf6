#pragma once
// The system's open and save dialogs (explorer style) with the accessors of a selection.
#include <windows.h>
#include <commdlg.h>

#include <string>

#include "fw/common_dialog.h"

class CFileDialog : public CCommonDialog {
public:
    // filter: entries separated by '|', as "All Files (*.*)|*.*||".
    CFileDialog(bool open, const char* defaultExtension, const char* fileName, DWORD flags, const char* filter,
                HWND parent);

    // The chosen path of a single selection.
    std::string GetPathName() const;
    // A multi-selection, one full path at a time: null after the last.
    const char* GetStartPosition() const;
    std::string GetNextPathName(const char*& position) const;

    // The structure in its 76-byte form, which every system version accepts.
    OPENFILENAME_NT4A m_ofn;

protected:
    // WM_NOTIFY of the explorer dialog; the result goes back to the dialog.
    virtual UINT_PTR OnNotify(HWND dialog, const OFNOTIFYA& notify);
    // Zeroes the name buffer after the initial name, so a multi-selection ends in two zeros.
    void ClearNameBufferTail();
    // Calls the system's open or save dialog with a structure whose lCustData is this object.
    BOOL RunSystemDialog(OPENFILENAMEA& ofn) const;

    bool m_bOpenFileDialog;

private:
    static UINT_PTR CALLBACK HookProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);

    std::string m_strDefaultExtension;
    std::string m_strFilter;
    char m_szFileName[MAX_PATH] = {};
    char m_szFileTitle[MAX_PATH] = {};
};
