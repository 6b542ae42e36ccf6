// Loaded into the program under test by a window hook: writes down every text the status
// line (control 1010) is given, one per line in UTF-8, in the file named by OSTRILAN_STATUS_LOG.
// A batch sets them faster than anyone outside could read them, so the texts it shows on
// the way can only be seen from inside.
#include <windows.h>

#include "res/resource.h"

namespace {

// The window is a Unicode one: its texts come in UTF-16.
void AppendLine(const wchar_t* text) {
    wchar_t path[MAX_PATH] = {};
    if (GetEnvironmentVariableW(L"OSTRILAN_STATUS_LOG", path, MAX_PATH) == 0) return;
    char utf8[1024] = {};
    const int length = WideCharToMultiByte(CP_UTF8, 0, text, -1, utf8, sizeof(utf8), nullptr, nullptr);
    if (length <= 0) return;
    HANDLE file = CreateFileW(path, FILE_APPEND_DATA, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_ALWAYS,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) return;
    DWORD written = 0;
    WriteFile(file, utf8, static_cast<DWORD>(length - 1), &written, nullptr);
    WriteFile(file, "\n", 1, &written, nullptr);
    CloseHandle(file);
}

}  // namespace

extern "C" __declspec(dllexport) LRESULT CALLBACK StatusHook(int code, WPARAM wParam, LPARAM lParam) {
    if (code == HC_ACTION) {
        const auto* call = reinterpret_cast<const CWPSTRUCT*>(lParam);
        if (call->message == WM_SETTEXT && GetDlgCtrlID(call->hwnd) == IDC_STATUS && call->lParam != 0)
            AppendLine(reinterpret_cast<const wchar_t*>(call->lParam));
    }
    return CallNextHookEx(nullptr, code, wParam, lParam);
}
