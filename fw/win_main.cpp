/*
 * Hands control to the CWinApp instance, or exits with 1 without one.
 */
#include "fw/app.h"

int WINAPI WinMain(HINSTANCE instance, HINSTANCE, LPSTR, int) {
    CWinApp* app = CWinApp::Instance();
    return app != nullptr ? app->Run(instance) : 1;
}
