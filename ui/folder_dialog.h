#pragma once
// The system's folder browser, the chosen item turned into a path.
#include <windows.h>
#include <shlobj.h>

#include <string>
#include <vector>

#include "fw/common_dialog.h"

class CFolderDialog : public CCommonDialog {
public:
    CFolderDialog(const char* title, const char* initialFolder, HWND parent, UINT flags);
    ~CFolderDialog() override;

    // 1 with the path in m_szFolderPath, -1 for an item without a file-system path, 2 when cancelled.
    INT_PTR DoModal() override;
    std::string GetFolderPath() const { return m_szFolderPath; }

    // Act on the open browser, from its callbacks.
    void SetSelection(const char* path);
    void SetStatusText(const char* text);

protected:
    virtual void OnInitialized();
    virtual void OnSelChanged(LPITEMIDLIST item);
    virtual int OnValidateFailed(const char* text);
    virtual void OnIUnknown(IUnknown* unknown);

    BROWSEINFOA m_bi;
    char m_szInitialFolder[MAX_PATH];
    char m_szFolderPath[MAX_PATH];
    HWND m_hBrowseWnd = nullptr;

private:
    static int CALLBACK BrowseCallback(HWND hwnd, UINT message, LPARAM parameter, LPARAM data);

    std::string m_strTitle;
    std::vector<char> m_displayName;
};
