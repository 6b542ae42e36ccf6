#pragma once
// The system's open and save dialogs (explorer style) with the accessors of a selection.
#include <windows.h>
#include <commdlg.h>

#include <string>
#include <vector>

#include "fw/common_dialog.h"

class CFileDialog : public CCommonDialog {
public:
    // filter: entries separated by '|', as "All Files (*.*)|*.*||". Texts are UTF-8.
    CFileDialog(bool open, const char* defaultExtension, const char* fileName, DWORD flags, const char* filter,
                HWND parent);

    // The chosen path of a single selection.
    std::string GetPathName() const;
    // A multi-selection, one full path at a time: null after the last.
    const wchar_t* GetStartPosition() const;
    std::string GetNextPathName(const wchar_t*& position) const;

    // The structure in its 76-byte form, which every system version accepts.
    OPENFILENAME_NT4W m_ofn;

protected:
    // WM_NOTIFY of the explorer dialog; the result goes back to the dialog.
    virtual UINT_PTR OnNotify(HWND dialog, const OFNOTIFYW& notify);
    // Zeroes the name buffer after the initial name, so a multi-selection ends in two zeros.
    void ClearNameBufferTail();
    // Calls the system's open or save dialog with a structure whose lCustData is this object.
    BOOL RunSystemDialog(OPENFILENAMEW& ofn) const;

    bool m_bOpenFileDialog;

private:
    static UINT_PTR CALLBACK HookProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);

    std::wstring m_strDefaultExtension;
    std::wstring m_strFilter;
    // Room for the longest path the system takes.
    std::vector<wchar_t> m_fileName;
    std::vector<wchar_t> m_fileTitle;
};
