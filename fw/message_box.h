#pragma once
// The application's modal message box: its title, a warning icon, one OK button.
#include <string>

int AppMessageBox(const std::string& text);
