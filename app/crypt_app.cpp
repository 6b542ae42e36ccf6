/*
 * Turns the command line into full paths and an optional mode, offers them to a window already
 * open, and otherwise runs the main dialog with them until it closes.
 */
#include "app/crypt_app.h"

#include <shellapi.h>

#include <optional>
#include <string>
#include <vector>

#include "app/main_dlg.h"
#include "app/start_handover.h"
#include "platform/wide_win.h"

static CCryptApp theApp;

namespace {

// Ostrilan.exe [/encrypt | /decrypt] PATH...: the paths as full paths, the mode when named.
struct StartArguments {
    std::vector<std::string> paths;
    std::optional<WalkMode> mode;
};

// Relative names are resolved here, against this process's current folder, before another process
// may get them. The first call counts the terminator, the second does not: C:\a.txt gives 9, then
// 8, and the resize drops it.
std::string FullPath(const wchar_t* path) {
    const DWORD length = GetFullPathNameW(path, 0, nullptr, nullptr);
    if (length == 0) return platform::FromWide(path);
    std::wstring full(length, L'\0');
    full.resize(GetFullPathNameW(path, length, &full[0], nullptr));
    return platform::FromWide(full);
}

StartArguments ReadArguments() {
    StartArguments arguments;
    int count = 0;
    LPWSTR* words = CommandLineToArgvW(GetCommandLineW(), &count);
    if (words == nullptr) return arguments;
    int first = 1;
    if (count > 1 && lstrcmpiW(words[1], L"/encrypt") == 0) {
        arguments.mode = WALK_ENCRYPT;
        first = 2;
    } else if (count > 1 && lstrcmpiW(words[1], L"/decrypt") == 0) {
        arguments.mode = WALK_DECRYPT;
        first = 2;
    }
    for (int index = first; index < count; ++index)
        if (words[index][0] != L'\0') arguments.paths.push_back(FullPath(words[index]));
    LocalFree(words);
    return arguments;
}

}  // namespace

BOOL CCryptApp::InitInstance() {
    EnableControlContainer();
    Enable3dControls();
    StartArguments arguments = ReadArguments();
    // A window is open already: it takes the paths, and this start ends.
    CStartHandover handover;
    // Without paths nothing is handed over, and this start opens its own window.
    if (!arguments.paths.empty() && handover.HandToOpenWindow(arguments.mode, arguments.paths)) return FALSE;
    CMainDlg dialog;
    // The handover is declared before the dialog and so outlives the pointer given here.
    dialog.SetStartHandover(&handover);
    dialog.SetStartPaths(std::move(arguments.paths), arguments.mode);
    m_pMainWnd = &dialog;
    dialog.DoModal();
    m_pMainWnd = nullptr;
    return FALSE;
}
