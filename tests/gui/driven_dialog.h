#pragma once
// Dialogs of this test process, run modally while a second thread drives them as a user would.
#include <functional>
#include <thread>

#include "fw/app.h"
#include "fw/dialog.h"
#include "tests/gui/gui_driver.h"

// The application object the program's windows expect; it runs nothing itself.
class CTestApp : public CWinApp {
public:
    BOOL InitInstance() override { return FALSE; }
};
inline CTestApp testApp;

// Runs dialog.DoModal() here while drive() works from another thread; whatever drive()
// leaves open is cancelled so the test never hangs.
inline INT_PTR RunDriven(CDialog& dialog, const std::function<void()>& drive) {
    std::thread driver([&] {
        drive();
        gui::WaitFor([&] {
            HWND open = gui::FindTopWindow(GetCurrentProcessId(), "");
            if (open != nullptr) gui::Click(open, IDCANCEL);
            return open == nullptr;
        });
    });
    const INT_PTR result = dialog.DoModal();
    driver.join();
    return result;
}
