#pragma once
// The application object: runs the main window modally, then the program ends.
#include "fw/app.h"

class CCryptApp : public CWinApp {
public:
    BOOL InitInstance() override;
};
