#include "fw/message_box.h"

#include "fw/app.h"
#include "platform/wide_win.h"

namespace {

int AppBox(HWND owner, const std::string& text, UINT type) {
    const CWinApp* app = CWinApp::Instance();
    const std::string title = app != nullptr ? app->AppName() : std::string();
    return MessageBoxW(owner, platform::ToWide(text).c_str(), platform::ToWide(title).c_str(), type);
}

}  // namespace

int AppMessageBox(const std::string& text) {
    // Owned by whichever of our windows is active, so the box is modal to it.
    return AppBox(GetActiveWindow(), text, MB_OK | MB_ICONWARNING);
}

bool AppAskYesNo(HWND owner, const std::string& question) {
    return AppBox(owner, question, MB_YESNO | MB_ICONQUESTION) == IDYES;
}
