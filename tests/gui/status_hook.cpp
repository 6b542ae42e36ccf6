// Loaded into the program under test by a window hook: writes down every text the status
// line (control 1010) is given, one per line, in the file named by OSTRILAN_STATUS_LOG.
// A batch does not return to its message loop, so the texts it shows on the way can only
// be seen from inside.
#include <windows.h>

#include "res/resource.h"

namespace {

void AppendLine(const char* text) {
    char path[MAX_PATH] = {};
    if (GetEnvironmentVariableA("OSTRILAN_STATUS_LOG", path, MAX_PATH) == 0) return;
    HANDLE file = CreateFileA(path, FILE_APPEND_DATA, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_ALWAYS,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) return;
    DWORD written = 0;
    WriteFile(file, text, lstrlenA(text), &written, nullptr);
    WriteFile(file, "\n", 1, &written, nullptr);
    CloseHandle(file);
}

}  // namespace

extern "C" __declspec(dllexport) LRESULT CALLBACK StatusHook(int code, WPARAM wParam, LPARAM lParam) {
    if (code == HC_ACTION) {
        const auto* call = reinterpret_cast<const CWPSTRUCT*>(lParam);
        if (call->message == WM_SETTEXT && GetDlgCtrlID(call->hwnd) == IDC_STATUS && call->lParam != 0)
            AppendLine(reinterpret_cast<const char*>(call->lParam));
    }
    return CallNextHookEx(nullptr, code, wParam, lParam);
}
