/*
 * Starts the desktop program as a separate process, finds its main window and works it through
 * window messages, reading the outcome back from its controls. The constructor stores the process
 * and window that the other methods rely on, or leaves a text in m_strProblem. Once something has
 * opened a dialog, the Pick and password methods fill it in and wait until it has gone. The two
 * batch waits then follow the status text, the stop button and the progress bar to the end. The
 * destructor closes the windows and kills the process only if it does not end in time.
 */
#include "tests/gui/desktop_program.h"

#include <dlgs.h>
#include <shlobj.h>

#include "platform/wide_win.h"
#include "res/resource.h"
#include "tests/gui/gui_driver.h"
#include "tests/support/progress_wait.h"

namespace {

// Both titles are compared as whole captions, so a caption changed in the program makes the waits
// for it run out.
const char MAIN_TITLE[] = "大文件加密";
const char PASSWORD_TITLE[] = "请输入密码";

// The file name field of the open and save dialogs: an edit inside a combo box, or an edit.
HWND FileNameField(HWND picker) {
    HWND combo = GetDlgItem(picker, cmb13);
    if (combo != nullptr) {
        HWND edit = FindWindowExW(combo, nullptr, L"Edit", nullptr);
        return edit != nullptr ? edit : combo;
    }
    // Null while the dialog has neither control yet; PickName polls until one turns up.
    return GetDlgItem(picker, edt1);
}

// EnumChildWindows goes on after TRUE and stops at FALSE, so the first edit at any depth is taken.
// With no edit the caller's null stays.
BOOL CALLBACK FindEdit(HWND child, LPARAM found) {
    wchar_t name[16] = {};
    GetClassNameW(child, name, 16);
    if (lstrcmpiW(name, L"Edit") != 0) return TRUE;
    *reinterpret_cast<HWND*>(found) = child;
    return FALSE;
}

// The folder browser's edit box names the selected folder.
std::string BrowserSelection(HWND browser) {
    HWND edit = nullptr;
    EnumChildWindows(browser, FindEdit, reinterpret_cast<LPARAM>(&edit));
    return edit != nullptr ? gui::WindowText(edit) : std::string();
}

std::string Stalled(const std::string& closing, const CProgressWait& wait, const std::string& status) {
    return "no \"" + closing + "\": stalled at " + wait.Report() + ", status \"" + status + "\"";
}

}  // namespace

CDesktopProgram::CDesktopProgram(const std::string& exe, const std::string& folder, const std::string& statusHook,
                                 const std::string& arguments) {
    // Quotes keep a path with spaces in one piece: C:\a b\p.exe with /encrypt gives "C:\a b\p.exe"
    // /encrypt.
    const std::string command = "\"" + exe + "\"" + (arguments.empty() ? "" : " " + arguments);
    // CreateProcessW may write into its command line, so it gets a modifiable buffer.
    std::wstring wideCommand = platform::ToWide(command);
    STARTUPINFOW startup = {};
    startup.cb = sizeof(startup);
    if (!CreateProcessW(nullptr, &wideCommand[0], nullptr, nullptr, FALSE, 0, nullptr, platform::ToWide(folder).c_str(),
                        &startup, &m_process)) {
        m_strProblem = "cannot start " + command + ": error " + std::to_string(GetLastError());
        return;
    }
    // The result is not needed: the search for the main window below has a timeout of its own.
    WaitForInputIdle(m_process.hProcess, gui::WAIT_MS);
    m_main = gui::WaitForTopWindow(m_process.dwProcessId, MAIN_TITLE);
    if (m_main == nullptr) {
        m_strProblem = "the main window did not appear";
        return;
    }
    // The hook is tied to the main window's thread, so it can only be set now; status texts from
    // before this point do not pass through it.
    if (!statusHook.empty()) AddStatusHook(statusHook);
}

void CDesktopProgram::AddStatusHook(const std::string& statusHook) {
    m_hookModule = LoadLibraryW(platform::ToWide(statusHook).c_str());
    auto proc = reinterpret_cast<HOOKPROC>(reinterpret_cast<void*>(GetProcAddress(m_hookModule, "StatusHook")));
    if (proc == nullptr) {
        m_strProblem = "no status hook in " + statusHook;
        return;
    }
    // This hook type sees messages sent to the thread's windows, not posted ones. The thread
    // belongs to another process, so Windows needs the module to load the procedure there.
    m_hook = SetWindowsHookExW(WH_CALLWNDPROC, proc, m_hookModule, GetWindowThreadProcessId(m_main, nullptr));
    if (m_hook == nullptr) m_strProblem = "no status hook: error " + std::to_string(GetLastError());
}

// The hook comes off first and its library is freed last, as the hook procedure lives in that
// library. A constructor that stopped early leaves null members, which the checks pass over.
CDesktopProgram::~CDesktopProgram() {
    if (m_hook != nullptr) UnhookWindowsHookEx(m_hook);
    if (m_process.hProcess != nullptr) {
        if (m_main != nullptr && IsWindow(m_main)) {
            // Whatever is still open goes first, then the main window.
            gui::WaitFor([&] {
                // One dialog is cancelled per round, since closing one may leave another open; the
                // rounds end when none is found or time is up.
                HWND open = gui::FindOtherDialog(Pid(), {m_main});
                if (open != nullptr) gui::Click(open, IDCANCEL);
                return open == nullptr;
            });
            gui::Click(m_main, IDCANCEL);
        }
        // Without a main window nothing was asked to close, and a program that keeps running is
        // ended here after the full wait.
        if (WaitForSingleObject(m_process.hProcess, gui::WAIT_MS) != WAIT_OBJECT_0)
            TerminateProcess(m_process.hProcess, 1);
        CloseHandle(m_process.hThread);
        CloseHandle(m_process.hProcess);
    }
    if (m_hookModule != nullptr) FreeLibrary(m_hookModule);
}

bool CDesktopProgram::Exited() const { return WaitForSingleObject(m_process.hProcess, 0) == WAIT_OBJECT_0; }

bool CDesktopProgram::Running() const {
    // Not the plain opposite of Exited(): a live process whose main window is destroyed is neither
    // running nor exited.
    return WaitForSingleObject(m_process.hProcess, 0) == WAIT_TIMEOUT && IsWindow(m_main);
}

// Posted, because a sent click that opens a modal dialog would not return until that dialog
// closed, and the test has to drive it meanwhile.
void CDesktopProgram::Press(int button) const { PostMessageW(GetDlgItem(m_main, button), BM_CLICK, 0, 0); }

HWND CDesktopProgram::WaitForDialog() const { return gui::WaitForOtherDialog(Pid(), {m_main}); }

std::string CDesktopProgram::Status() const { return gui::ItemText(m_main, IDC_STATUS); }

CDesktopProgram::Lines CDesktopProgram::Successes() const {
    return gui::ListLines(GetDlgItem(m_main, IDC_LIST_SUCCESS));
}

CDesktopProgram::Lines CDesktopProgram::Failures() const { return gui::ListLines(GetDlgItem(m_main, IDC_LIST_FAIL)); }

int CDesktopProgram::SuccessExtent() const {
    return static_cast<int>(SendMessageW(GetDlgItem(m_main, IDC_LIST_SUCCESS), LB_GETHORIZONTALEXTENT, 0, 0));
}

int CDesktopProgram::BarPosition() const { return gui::BarPosition(GetDlgItem(m_main, IDC_BATCH_PROGRESS)); }

int CDesktopProgram::BarRange() const { return gui::BarRange(GetDlgItem(m_main, IDC_BATCH_PROGRESS)); }

bool CDesktopProgram::PickName(const std::string& name, const std::string& folder) const {
    HWND picker = WaitForDialog();
    if (picker == nullptr) return false;
    HWND field = nullptr;
    // The dialog can be visible before its controls exist, so the field is polled for.
    if (!gui::WaitFor([&] { return (field = FileNameField(picker)) != nullptr; })) return false;
    if (!folder.empty()) {
        // Confirming a folder makes the dialog go there and stay open, so the same picker and
        // field serve for the name below.
        gui::SetText(field, folder);
        gui::Click(picker, IDOK);
        // The "look in" box names the folder once the dialog shows it.
        const std::string shown = folder.substr(folder.find_last_of('\\') + 1);
        // For C:\data\in the box must read "in". The folder must come without a trailing
        // backslash, which would leave an empty name to wait for.
        if (!gui::WaitFor([&] { return gui::WindowText(GetDlgItem(picker, cmb2)) == shown; })) {
            ADD_FAILURE() << "the open dialog did not go to " << folder;
            return false;
        }
    }
    gui::SetText(field, name);
    gui::Click(picker, IDOK);
    return gui::WaitGone(picker);
}

bool CDesktopProgram::PickFiles(const std::string& folder, const Lines& names) const {
    std::string selection;
    // The dialog reads several names as a quoted list: a.txt and b.txt become "a.txt" "b.txt".
    for (const std::string& name : names) selection += "\"" + name + "\" ";
    return PickName(selection, folder);
}

bool CDesktopProgram::PickFolder(const std::string& folder) const {
    HWND browser = WaitForDialog();
    if (browser == nullptr) return false;
    const std::wstring wide = platform::ToWide(folder);
    // The terminating null is included: a path of 10 characters takes 22 bytes.
    const SIZE_T bytes = (wide.size() + 1) * sizeof(wchar_t);
    void* remote = VirtualAllocEx(m_process.hProcess, nullptr, bytes, MEM_COMMIT, PAGE_READWRITE);
    if (remote == nullptr) return false;
    SIZE_T written = 0;
    WriteProcessMemory(m_process.hProcess, remote, wide.c_str(), bytes, &written);
    // Never a batch over another folder: a selection the browser did not take is cancelled.
    // A browser still filling its tree may miss the first request, so it is asked again.
    const std::string name = folder.substr(folder.find_last_of('\\') + 1);
    // Each round looks before it asks, so a selection that arrived late is not requested again.
    // Only the last part of the path is compared.
    const bool selected = gui::WaitFor([&] {
        if (BrowserSelection(browser) == name) return true;
        // TRUE says that lParam is a path string and not an item ID list.
        SendMessageW(browser, BFFM_SETSELECTIONW, TRUE, reinterpret_cast<LPARAM>(remote));
        Sleep(300);
        return BrowserSelection(browser) == name;
    }, 60000);
    if (!selected) ADD_FAILURE() << "the folder browser did not select " << folder << " but " << BrowserSelection(browser);
    gui::Click(browser, selected ? IDOK : IDCANCEL);
    const bool closed = gui::WaitGone(browser);
    // Freed only after the wait for the browser to close, as each request handed it this address.
    VirtualFreeEx(m_process.hProcess, remote, 0, MEM_RELEASE);
    // A cancelled browser closes too, so closing alone is no success.
    return selected && closed;
}

HWND CDesktopProgram::TypePassword(const std::string& password, bool repeat) const {
    HWND dialog = gui::WaitForTopWindow(Pid(), PASSWORD_TITLE);
    if (dialog == nullptr) return nullptr;
    gui::TypeText(GetDlgItem(dialog, IDC_PASSWORD), password);
    if (repeat) gui::TypeText(GetDlgItem(dialog, IDC_PASSWORD_CONFIRM), password);
    return dialog;
}

bool CDesktopProgram::EnterPassword(const std::string& password, bool repeat) const {
    HWND dialog = TypePassword(password, repeat);
    if (dialog == nullptr) return false;
    gui::Click(dialog, IDOK);
    if (!gui::WaitGone(dialog)) return false;
    // The dialog can be gone before the code that opened it has acted on the password; a status
    // read at once might still be the old one.
    Settle();
    return true;
}

void CDesktopProgram::Settle() const {
    DWORD_PTR ignored = 0;
    SendMessageTimeoutW(m_main, WM_NULL, 0, 0, SMTO_NORMAL, gui::WAIT_MS, &ignored);
}

bool CDesktopProgram::BatchRunning() const { return IsWindowEnabled(GetDlgItem(m_main, IDC_STOP_BATCH)) != FALSE; }

testing::AssertionResult CDesktopProgram::WaitForBatchEnd(const std::string& closing, int files) const {
    // An earlier batch may have ended with the same status, which would pass for the end of this
    // one if it had not started yet.
    Settle();
    CProgressWait wait("on the bar", files, BATCH_STALL_LIMIT);
    if (wait.Until([&] { return Status() == closing && !BatchRunning(); }, [&] { return BarPosition(); }))
        return testing::AssertionSuccess() << wait.Report();
    return testing::AssertionFailure() << Stalled(closing, wait, Status());
}

CDesktopProgram::Lines CDesktopProgram::RunToEnd(const std::string& closing) const {
    Lines messages;
    // Each message box taken counts as progress, as the bar's moves do.
    CProgressWait wait("on the bar", 0, BATCH_STALL_LIMIT);
    // Progress is the bar's position plus the messages taken: position 3 with 2 messages counts as
    // 5, so the wait sees movement even when the bar stands still behind a box.
    const bool ended = wait.Until(
        [&] {
            HWND box = gui::FindOtherDialog(Pid(), {m_main});
            if (box != nullptr) {
                // Texts are read before the click, as they go away with the box. Empty ones, such
                // as the static that holds the icon, are left out.
                for (const std::string& text : gui::StaticTexts(box))
                    if (!text.empty()) messages.push_back(text);
                gui::Click(box, IDOK);
                // Without this wait the next poll could find the same box still closing and record
                // its text twice.
                gui::WaitGone(box);
            }
            return Status() == closing && !BatchRunning();
        },
        [&] { return BarPosition() + static_cast<long long>(messages.size()); });
    // The failure does not end the test here; the messages gathered so far are still returned.
    if (!ended) ADD_FAILURE() << Stalled(closing, wait, Status());
    return messages;
}
