#pragma once
// Drives windows from outside their thread or process, as a user would: finds them,
// types into them, clicks their buttons, reads their texts and takes screenshots.
#include <windows.h>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace gui {

const DWORD WAIT_MS = 10000;

// Polls until found() is true or the time is up.
bool WaitFor(const std::function<bool()>& found, DWORD timeoutMs = WAIT_MS);

// A visible top-level window of the process with that title ("" = any title) and class.
HWND FindTopWindow(DWORD processId, const std::string& title, const char* className = "#32770");
HWND WaitForTopWindow(DWORD processId, const std::string& title, const char* className = "#32770");
// A visible dialog of the process other than those given (a message box, a picker).
HWND FindOtherDialog(DWORD processId, const std::vector<HWND>& known);
HWND WaitForOtherDialog(DWORD processId, const std::vector<HWND>& known);

std::string WindowText(HWND hwnd);
std::string ItemText(HWND dialog, int id);
// The texts of a dialog's static controls, in child order (a message box's message among them).
std::vector<std::string> StaticTexts(HWND dialog);

// Each character as the keyboard would send it.
void TypeText(HWND edit, const std::string& text);
void SetText(HWND edit, const std::string& text);
// A click on a button: the command reaches the dialog through its queue.
void Click(HWND dialog, int id);
bool WaitGone(HWND hwnd, DWORD timeoutMs = WAIT_MS);

std::vector<std::string> ListLines(HWND list);
// A progress bar's position and the top of its range.
int BarPosition(HWND bar);
int BarRange(HWND bar);
RECT ClientRectOf(HWND child);  // in the parent's client coordinates
HWND FocusOf(HWND anyWindowOfThread);

// Screen pixels of a window as the user sees them.
struct Image {
    int width = 0;
    int height = 0;
    std::vector<uint32_t> pixels;  // 0x00RRGGBB, rows top to bottom
    COLORREF At(int x, int y) const;
};
Image Capture(HWND hwnd);
// Writes build/screenshots/<name>.png; false when it could not.
bool SavePng(const Image& image, const std::string& name);

}  // namespace gui
