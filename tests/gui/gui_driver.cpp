/*
 * Finds, reads and operates windows from a test, polling for changes instead of being told of
 * them. Searches run MatchTopWindow over the top-level windows with a Search that carries the
 * criteria in and the result out, and the waiting variants repeat them through WaitFor. Control
 * contents are read through AskW, which gives up on a window that does not answer, while clicks
 * are posted so that the caller is not held by what they start. Capture takes a window's pixels
 * from the screen into an Image, which SavePng writes out.
 */
#include "tests/gui/gui_driver.h"

#include <commctrl.h>

#include "platform/wide_win.h"
#include "tests/support/screenshots.h"

namespace gui {

// The condition is tested before the clock, so it runs at least once even with a timeout of 0. It
// may also act, as callers that click inside it do.
bool WaitFor(const std::function<bool()>& found, DWORD timeoutMs) {
    const DWORD start = GetTickCount();
    while (!found()) {
        // Unsigned subtraction survives the wrap of the tick counter: from 0xFFFFFFF0 to 0x10
        // gives 0x20, or 32 ms.
        if (GetTickCount() - start > timeoutMs) return false;
        Sleep(20);
    }
    return true;
}

namespace {

// A program that stops answering fails the test at its next wait instead of hanging it.
const UINT ANSWER_MS = 10000;

// A timeout or failure comes back as 0, which callers cannot tell from a real 0: they see an empty
// text, an empty list or position 0.
LRESULT AskW(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    DWORD_PTR result = 0;
    return SendMessageTimeoutW(hwnd, message, wParam, lParam, SMTO_ABORTIFHUNG, ANSWER_MS, &result) ? result : 0;
}

// State of one EnumWindows pass. With anyOther set, known decides and title is ignored; otherwise
// title decides and known is ignored.
struct Search {
    DWORD processId;
    std::string title;
    const char* className;
    std::vector<HWND> known;
    bool anyOther;
    HWND found = nullptr;
};

BOOL CALLBACK MatchTopWindow(HWND hwnd, LPARAM param) {
    auto* search = reinterpret_cast<Search*>(param);
    DWORD owner = 0;
    GetWindowThreadProcessId(hwnd, &owner);
    // These tests come first because WindowText below has to send messages to the window and may
    // wait for its answer.
    if (owner != search->processId || !IsWindowVisible(hwnd)) return TRUE;
    wchar_t className[64] = {};
    GetClassNameW(hwnd, className, 64);
    if (platform::FromWide(className) != search->className) return TRUE;
    // An empty title accepts the first visible window of the process with the right class.
    if (search->anyOther) {
        for (HWND known : search->known) {
            if (known == hwnd) return TRUE;
        }
    } else if (!search->title.empty() && WindowText(hwnd) != search->title) {
        return TRUE;
    }
    search->found = hwnd;
    return FALSE;
}

}  // namespace

HWND FindTopWindow(DWORD processId, const std::string& title, const char* className) {
    Search search{processId, title, className, {}, false};
    EnumWindows(MatchTopWindow, reinterpret_cast<LPARAM>(&search));
    return search.found;
}

HWND WaitForTopWindow(DWORD processId, const std::string& title, const char* className) {
    HWND found = nullptr;
    WaitFor([&] { return (found = FindTopWindow(processId, title, className)) != nullptr; });
    return found;
}

HWND FindOtherDialog(DWORD processId, const std::vector<HWND>& known) {
    // "#32770" is the window class of system dialogs, message boxes included.
    Search search{processId, "", "#32770", known, true};
    EnumWindows(MatchTopWindow, reinterpret_cast<LPARAM>(&search));
    return search.found;
}

HWND WaitForOtherDialog(DWORD processId, const std::vector<HWND>& known) {
    HWND found = nullptr;
    WaitFor([&] { return (found = FindOtherDialog(processId, known)) != nullptr; });
    return found;
}

std::string WindowText(HWND hwnd) {
    const LRESULT length = AskW(hwnd, WM_GETTEXTLENGTH, 0, 0);
    // One more for the terminator: a length of 5 needs 6 characters, and an unanswered request
    // still leaves room for an empty text.
    std::wstring text(static_cast<size_t>(length > 0 ? length : 0) + 1, L'\0');
    const LRESULT copied = AskW(hwnd, WM_GETTEXT, text.size(), reinterpret_cast<LPARAM>(text.data()));
    // The text may have changed between the two messages, so the number copied decides, not the
    // length announced before.
    text.resize(copied > 0 ? static_cast<size_t>(copied) : 0);
    return platform::FromWide(text);
}

std::string ItemText(HWND dialog, int id) { return WindowText(GetDlgItem(dialog, id)); }

std::vector<std::string> StaticTexts(HWND dialog) {
    std::vector<std::string> texts;
    // Direct children only; empty texts are kept for the caller to filter.
    for (HWND child = GetWindow(dialog, GW_CHILD); child != nullptr; child = GetWindow(child, GW_HWNDNEXT)) {
        wchar_t className[32] = {};
        GetClassNameW(child, className, 32);
        if (lstrcmpiW(className, L"Static") == 0) texts.push_back(WindowText(child));
    }
    return texts;
}

void TypeText(HWND edit, const std::string& text) {
    for (wchar_t c : platform::ToWide(text)) PostMessageW(edit, WM_CHAR, c, 1);
    // The characters are queued; wait until the control has taken them all.
    AskW(edit, WM_NULL, 0, 0);
}

void SetText(HWND edit, const std::string& text) {
    const std::wstring wide = platform::ToWide(text);
    // Sent and not posted, as the window reads the text from a local string that must outlive the
    // call.
    AskW(edit, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(wide.c_str()));
}

void Click(HWND dialog, int id) {
    // The dialog gets the command without its button being pressed, so a disabled button does not
    // stop it. Where no control has this id, lParam is null and the command is posted all the
    // same.
    PostMessageW(dialog, WM_COMMAND, MAKEWPARAM(id, BN_CLICKED), reinterpret_cast<LPARAM>(GetDlgItem(dialog, id)));
}

bool WaitGone(HWND hwnd, DWORD timeoutMs) {
    // A window that is only hidden counts as gone as well.
    return WaitFor([&] { return !IsWindow(hwnd) || !IsWindowVisible(hwnd); }, timeoutMs);
}

// Asked in UTF-16, so a line reads back exactly as the list holds it.
std::vector<std::string> ListLines(HWND list) {
    std::vector<std::string> lines;
    const LRESULT count = AskW(list, LB_GETCOUNT, 0, 0);
    for (LRESULT i = 0; i < count; ++i) {
        const LRESULT length = AskW(list, LB_GETTEXTLEN, i, 0);
        std::wstring wide(static_cast<size_t>(length > 0 ? length : 0) + 1, L'\0');
        const LRESULT copied = AskW(list, LB_GETTEXT, i, reinterpret_cast<LPARAM>(wide.data()));
        // An error (LB_ERR, -1) becomes an empty line, so the lines keep their list indexes.
        wide.resize(copied > 0 ? static_cast<size_t>(copied) : 0);
        lines.push_back(platform::FromWide(wide));
    }
    return lines;
}

int BarPosition(HWND bar) { return static_cast<int>(AskW(bar, PBM_GETPOS, 0, 0)); }

// FALSE asks for the upper limit of the range; TRUE would give the lower.
int BarRange(HWND bar) { return static_cast<int>(AskW(bar, PBM_GETRANGE, FALSE, 0)); }

RECT ClientRectOf(HWND child) {
    RECT rect;
    GetWindowRect(child, &rect);
    // The rectangle is mapped as two corner points. With the parent's client area at (100, 50) on
    // the screen, a corner at (110, 70) becomes (10, 20).
    MapWindowPoints(nullptr, GetParent(child), reinterpret_cast<POINT*>(&rect), 2);
    return rect;
}

HWND FocusOf(HWND anyWindowOfThread) {
    GUITHREADINFO info = {};
    info.cbSize = sizeof(info);
    // GetFocus sees only the calling thread's windows, so the other thread is asked by its id. The
    // result stays null if the call fails or nothing has the focus.
    GetGUIThreadInfo(GetWindowThreadProcessId(anyWindowOfThread, nullptr), &info);
    return info.hwndFocus;
}

COLORREF Image::At(int x, int y) const {
    // Rows follow one another without gaps: with a width of 100, (3, 2) is pixel 203. The point
    // must lie inside the image.
    const uint32_t p = pixels[static_cast<size_t>(y) * width + x];
    // A pixel has red in its high colour byte and COLORREF has it in the low one: 0x00FF8000
    // becomes RGB(255, 128, 0).
    return RGB((p >> 16) & 0xFF, (p >> 8) & 0xFF, p & 0xFF);
}

// The copy comes from the screen, so whatever covers the window is in the picture too.
Image Capture(HWND hwnd) {
    RECT rect;
    GetWindowRect(hwnd, &rect);
    Image image;
    image.width = rect.right - rect.left;
    image.height = rect.bottom - rect.top;
    image.pixels.resize(static_cast<size_t>(image.width) * image.height);

    BITMAPINFO info = {};
    info.bmiHeader.biSize = sizeof(info.bmiHeader);
    info.bmiHeader.biWidth = image.width;
    // A negative height stores the top row first, which is the order Image::At counts in; a
    // positive one would turn the picture upside down.
    info.bmiHeader.biHeight = -image.height;
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 32;
    info.bmiHeader.biCompression = BI_RGB;
    HDC screen = GetDC(nullptr);
    HDC memory = CreateCompatibleDC(screen);
    void* bits = nullptr;
    HBITMAP bitmap = CreateDIBSection(screen, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
    HGDIOBJ old = SelectObject(memory, bitmap);
    BitBlt(memory, 0, 0, image.width, image.height, screen, rect.left, rect.top, SRCCOPY);
    // GDI may hold drawing calls back, so they are flushed before the bits are read directly.
    GdiFlush();
    memcpy(image.pixels.data(), bits, image.pixels.size() * 4);
    // A bitmap cannot be deleted while it is selected into a device context, so the old one goes
    // back first.
    SelectObject(memory, old);
    DeleteObject(bitmap);
    DeleteDC(memory);
    ReleaseDC(nullptr, screen);
    return image;
}

bool SavePng(const Image& image, const std::string& name) {
    return WritePng(ScreenshotPath(name), image.width, image.height, image.pixels);
}

}  // namespace gui
