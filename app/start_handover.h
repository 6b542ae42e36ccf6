#pragma once
// One window for many starts. The first start with paths becomes the window; every later
// start hands its paths to that window (WM_COPYDATA) and ends. A mutex of this user's session
// keeps the question "is there a window?" and its answer together, so starts made at the same
// moment (Explorer starts one process per selected item) still find one window.
#include <windows.h>

#include <optional>
#include <string>
#include <vector>

#include "jobs/crypt_jobs.h"

// WM_COPYDATA's dwData for a start's paths.
const ULONG_PTR START_HANDOVER_DATA = 0x4F53544CUL;

class CStartHandover {
public:
    CStartHandover();
    ~CStartHandover();
    CStartHandover(const CStartHandover&) = delete;
    CStartHandover& operator=(const CStartHandover&) = delete;

    // True when a window of this user took the paths: this start ends. Otherwise this start
    // is to be the window, and the others wait until it has said where it is (Publish).
    bool HandToOpenWindow(std::optional<WalkMode> mode, const std::vector<std::string>& paths);
    // This process's window takes the starts from now on.
    void Publish(HWND window);

private:
    HWND OpenWindow() const;
    void ReleaseTurn();

    HANDLE m_hTurn = nullptr;      // held from the question until Publish
    bool m_bHoldsTurn = false;
    HANDLE m_hPlace = nullptr;     // where the window's handle is written, for the others
};
