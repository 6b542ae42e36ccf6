#pragma once
// The system's folder browser, the chosen item turned into a path. Texts are UTF-8.
#include <windows.h>
#include <shlobj.h>

#include <string>

#include "fw/common_dialog.h"

class CFolderDialog : public CCommonDialog {
public:
    CFolderDialog(const char* title, const char* initialFolder, HWND parent, UINT flags);
    ~CFolderDialog() override;

    // 1 with the path in GetFolderPath, -1 for an item without a file-system path, 2 when cancelled.
    INT_PTR DoModal() override;
    std::string GetFolderPath() const { return m_strFolderPath; }

    // Act on the open browser, from its callbacks.
    void SetSelection(const std::string& path);
    void SetStatusText(const std::string& text);

protected:
    virtual void OnInitialized();
    virtual void OnSelChanged(LPITEMIDLIST item);
    virtual int OnValidateFailed(const std::string& text);
    virtual void OnIUnknown(IUnknown* unknown);

    BROWSEINFOW m_bi;
    std::string m_strInitialFolder;
    std::string m_strFolderPath;
    HWND m_hBrowseWnd = nullptr;

private:
    static int CALLBACK BrowseCallback(HWND hwnd, UINT message, LPARAM parameter, LPARAM data);

    std::wstring m_strTitle;
    std::wstring m_displayName;
};
