#pragma once
// The application's modal message boxes, under its title.
#include <windows.h>

#include <string>

// A warning with one OK button, modal to whichever of our windows is active.
int AppMessageBox(const std::string& text);
// A question with 是 and 否, modal to `owner`; true for 是.
bool AppAskYesNo(HWND owner, const std::string& question);
