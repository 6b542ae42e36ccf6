#include "fw/message_box.h"

#include <windows.h>

#include "fw/app.h"
#include "platform/wide_win.h"

int AppMessageBox(const std::string& text) {
    const CWinApp* app = CWinApp::Instance();
    const std::string title = app != nullptr ? app->AppName() : std::string();
    // Owned by whichever of our windows is active, so the box is modal to it.
    return MessageBoxW(GetActiveWindow(), platform::ToWide(text).c_str(), platform::ToWide(title).c_str(),
                       MB_OK | MB_ICONWARNING);
}
