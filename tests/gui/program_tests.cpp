// Starts Ostrilan.exe and drives it from outside as a user would: picks files in the open
// dialog, types the password, reads the lists and the status line, saves the logs, picks a
// folder in the browser and cancels a password dialog.
#include <gtest/gtest.h>

#include <windows.h>
#include <shlobj.h>

#include <algorithm>
#include <string>
#include <vector>

#include "jobs/crypt_jobs.h"
#include "tests/gui/gui_driver.h"
#include "tests/support/test_files.h"

namespace {

const int IDC_ENCRYPT_FILES = 1000;
const int IDC_DECRYPT_FOLDER = 1002;
const int IDC_LIST_SUCCESS = 1005;
const int IDC_LIST_FAIL = 1006;
const int IDC_SAVE_LOG = 1008;
const int IDC_STATUS = 1010;
const int IDC_PASSWORD = 1004;
const int IDC_PASSWORD_CONFIRM = 1005;
const int FILE_NAME_COMBO = 0x47c;
const int FILE_NAME_EDIT = 0x480;
const int LOOK_IN_COMBO = 0x471;

using Lines = std::vector<std::string>;

Lines ReadLines(const std::string& path) {
    Lines lines;
    std::string line;
    for (char c : ReadText(path)) {
        if (c == '\n') {
            lines.push_back(line);
            line.clear();
        } else {
            line += c;
        }
    }
    return lines;
}

// The program, started in a folder of its own and watched by the status hook.
class Program {
public:
    Program(const std::string& folder, const std::string& statusLog) {
        SetEnvironmentVariableA("OSTRILAN_STATUS_LOG", statusLog.c_str());
        std::string command = "\"" + gui::WindowsPath(OSTRILAN_EXE) + "\"";
        STARTUPINFOA startup = {};
        startup.cb = sizeof(startup);
        if (!CreateProcessA(nullptr, &command[0], nullptr, nullptr, FALSE, 0, nullptr, folder.c_str(), &startup,
                            &m_process)) {
            m_strProblem = "cannot start " + command + ": error " + std::to_string(GetLastError());
            return;
        }
        WaitForInputIdle(m_process.hProcess, gui::WAIT_MS);
        m_main = gui::WaitForTopWindow(m_process.dwProcessId, "大文件加密");
        if (m_main == nullptr) {
            m_strProblem = "the main window did not appear";
            return;
        }
        m_hookModule = LoadLibraryA(gui::WindowsPath(OSTRILAN_STATUS_HOOK).c_str());
        auto proc = reinterpret_cast<HOOKPROC>(reinterpret_cast<void*>(GetProcAddress(m_hookModule, "StatusHook")));
        if (proc == nullptr) {
            m_strProblem = "no status hook in " + gui::WindowsPath(OSTRILAN_STATUS_HOOK);
            return;
        }
        m_hook = SetWindowsHookExA(WH_CALLWNDPROC, proc, m_hookModule, GetWindowThreadProcessId(m_main, nullptr));
        if (m_hook == nullptr) m_strProblem = "no status hook: error " + std::to_string(GetLastError());
    }

    ~Program() {
        if (m_hook != nullptr) UnhookWindowsHookEx(m_hook);
        if (m_process.hProcess == nullptr) return;
        if (m_main != nullptr && IsWindow(m_main)) {
            // Whatever is still open goes first, then the main window.
            gui::WaitFor([&] {
                HWND open = gui::FindOtherDialog(Pid(), {m_main});
                if (open != nullptr) gui::Click(open, IDCANCEL);
                return open == nullptr;
            });
            gui::Click(m_main, IDCANCEL);
        }
        if (WaitForSingleObject(m_process.hProcess, gui::WAIT_MS) != WAIT_OBJECT_0)
            TerminateProcess(m_process.hProcess, 1);
        CloseHandle(m_process.hThread);
        CloseHandle(m_process.hProcess);
        if (m_hookModule != nullptr) FreeLibrary(m_hookModule);
    }

    bool Ready() const { return m_main != nullptr && m_hook != nullptr; }
    const std::string& Problem() const { return m_strProblem; }
    HWND Main() const { return m_main; }
    DWORD Pid() const { return m_process.dwProcessId; }
    HANDLE Process() const { return m_process.hProcess; }
    bool Exited() const { return WaitForSingleObject(m_process.hProcess, 0) == WAIT_OBJECT_0; }

    void Press(int button) const { PostMessageA(GetDlgItem(m_main, button), BM_CLICK, 0, 0); }
    HWND WaitForDialog() const { return gui::WaitForOtherDialog(Pid(), {m_main}); }
    std::string Status() const { return gui::ItemText(m_main, IDC_STATUS); }
    Lines Successes() const { return gui::ListLines(GetDlgItem(m_main, IDC_LIST_SUCCESS)); }
    Lines Failures() const { return gui::ListLines(GetDlgItem(m_main, IDC_LIST_FAIL)); }
    int SuccessExtent() const {
        return static_cast<int>(SendMessageA(GetDlgItem(m_main, IDC_LIST_SUCCESS), LB_GETHORIZONTALEXTENT, 0, 0));
    }

private:
    PROCESS_INFORMATION m_process = {};
    HWND m_main = nullptr;
    HMODULE m_hookModule = nullptr;
    HHOOK m_hook = nullptr;
    std::string m_strProblem;
};

HWND FileNameField(HWND picker) {
    HWND combo = GetDlgItem(picker, FILE_NAME_COMBO);
    if (combo != nullptr) {
        HWND edit = FindWindowExA(combo, nullptr, "Edit", nullptr);
        return edit != nullptr ? edit : combo;
    }
    return GetDlgItem(picker, FILE_NAME_EDIT);
}

// Types a name into the open or save dialog and confirms it. With a folder, the dialog
// goes there first, as the names of a multi-selection are taken in the folder shown.
bool PickName(const Program& program, const std::string& name, const std::string& folder = "") {
    HWND picker = program.WaitForDialog();
    if (picker == nullptr) return false;
    HWND field = nullptr;
    if (!gui::WaitFor([&] { return (field = FileNameField(picker)) != nullptr; })) return false;
    if (!folder.empty()) {
        gui::SetText(field, folder);
        gui::Click(picker, IDOK);
        // The "look in" box names the folder once the dialog shows it.
        const std::string shown = folder.substr(folder.find_last_of('\\') + 1);
        if (!gui::WaitFor([&] { return gui::WindowText(GetDlgItem(picker, LOOK_IN_COMBO)) == shown; })) {
            ADD_FAILURE() << "the open dialog did not go to " << folder;
            return false;
        }
    }
    gui::SetText(field, name);
    gui::Click(picker, IDOK);
    return gui::WaitGone(picker);
}

// The folder browser takes its selection as a path in the program's own memory.
bool PickFolder(const Program& program, const std::string& folder) {
    HWND browser = program.WaitForDialog();
    if (browser == nullptr) return false;
    void* remote = VirtualAllocEx(program.Process(), nullptr, folder.size() + 1, MEM_COMMIT, PAGE_READWRITE);
    if (remote == nullptr) return false;
    SIZE_T written = 0;
    WriteProcessMemory(program.Process(), remote, folder.c_str(), folder.size() + 1, &written);
    SendMessageA(browser, BFFM_SETSELECTIONA, TRUE, reinterpret_cast<LPARAM>(remote));
    gui::Click(browser, IDOK);
    const bool closed = gui::WaitGone(browser);
    VirtualFreeEx(program.Process(), remote, 0, MEM_RELEASE);
    return closed;
}

// The password dialog: typed twice when repeat is set.
HWND TypePassword(const Program& program, const std::string& password, bool repeat) {
    HWND dialog = gui::WaitForTopWindow(program.Pid(), "请输入密码");
    if (dialog == nullptr) return nullptr;
    gui::TypeText(GetDlgItem(dialog, IDC_PASSWORD), password);
    if (repeat) gui::TypeText(GetDlgItem(dialog, IDC_PASSWORD_CONFIRM), password);
    return dialog;
}

bool WaitForStatus(const Program& program, const std::string& text) {
    return gui::WaitFor([&] { return program.Status() == text; }, 30000);
}

TEST(Program, EncryptSaveLogsDecryptFolderAndCancel) {
    ScratchDir work;
    const std::string statusLog = work.File("status.log");
    ScratchDir files;
    const Bytes alpha = TextBytes(5000, 1);
    const Bytes beta = RandomBytes(70000, 2);
    WriteBytes(files.File("a.txt"), alpha);
    WriteBytes(files.File("b.txt"), beta);
    const std::string password = "Ost7pass";

    Program program(files.Path(), statusLog);
    ASSERT_TRUE(program.Ready()) << program.Problem();

    // Encrypt the two files picked in one open dialog.
    program.Press(IDC_ENCRYPT_FILES);
    ASSERT_TRUE(PickName(program, "\"a.txt\" \"b.txt\"", files.Path()));
    HWND passwordDialog = TypePassword(program, password, true);
    ASSERT_NE(passwordDialog, nullptr);
    gui::Click(passwordDialog, IDOK);
    ASSERT_TRUE(WaitForStatus(program, "加密完成"));

    const Lines encrypted = {files.File("a.txt") + " -- 加密成功", files.File("b.txt") + " -- 加密成功"};
    EXPECT_EQ(program.Successes(), encrypted);
    EXPECT_EQ(program.Failures(), Lines());
    EXPECT_EQ(ReadLines(statusLog), (Lines{"正在加密：1", "正在加密：2", "加密完成"}));
    const std::string tag = CCryptJobs::PasswordTag(password);
    for (const auto& [name, original] : {std::make_pair("a.txt", alpha), std::make_pair("b.txt", beta)}) {
        const std::string sealed = ReadText(files.File(name));
        EXPECT_NE(sealed.substr(0, 64), std::string(original.begin(), original.begin() + 64)) << name;
        EXPECT_GT(sealed.size(), original.size()) << name;
        EXPECT_EQ(sealed.substr(sealed.size() - tag.size()), tag) << name;
    }
    const int extentAfterEncryption = program.SuccessExtent();
    EXPECT_GT(extentAfterEncryption, 100) << "the scroll range follows the widest line";
    Sleep(200);
    gui::SavePng(gui::Capture(program.Main()), "main-window-after-encryption");

    // Save both lists.
    program.Press(IDC_SAVE_LOG);
    ASSERT_TRUE(PickName(program, work.File("result.txt")));
    ASSERT_TRUE(gui::WaitFor([&] { return GetFileAttributesA(work.File("result.txt_Fail").c_str()) != INVALID_FILE_ATTRIBUTES; }));
    Sleep(200);
    EXPECT_EQ(ReadText(work.File("result.txt_Suc")), CrLfLines(encrypted));
    EXPECT_EQ(ReadText(work.File("result.txt_Fail")), "");
    // A name without an extension gets the first three letters of the default one.
    program.Press(IDC_SAVE_LOG);
    ASSERT_TRUE(PickName(program, work.File("result")));
    EXPECT_TRUE(gui::WaitFor([&] { return GetFileAttributesA(work.File("result.All_Fail").c_str()) != INVALID_FILE_ATTRIBUTES; }));
    Sleep(200);
    EXPECT_EQ(ReadText(work.File("result.All_Suc")), CrLfLines(encrypted));

    // Decrypt the folder.
    program.Press(IDC_DECRYPT_FOLDER);
    ASSERT_TRUE(PickFolder(program, files.Path()));
    passwordDialog = TypePassword(program, password, false);
    ASSERT_NE(passwordDialog, nullptr);
    gui::Click(passwordDialog, IDOK);
    ASSERT_TRUE(WaitForStatus(program, "解密完成"));

    const std::string folder = files.Path() + "\\";
    Lines decrypted = program.Successes();
    std::sort(decrypted.begin(), decrypted.end());
    EXPECT_EQ(decrypted, (Lines{folder + "a.txt -- 解密成功!", folder + "b.txt -- 解密成功!"}));
    EXPECT_EQ(program.Failures(), Lines());
    EXPECT_EQ(ReadBytes(files.File("a.txt")), alpha);
    EXPECT_EQ(ReadBytes(files.File("b.txt")), beta);
    EXPECT_GE(program.SuccessExtent(), extentAfterEncryption) << "emptying a list never narrows its range";
    Sleep(200);
    gui::SavePng(gui::Capture(program.Main()), "main-window-after-decryption");

    // Pick a file, then cancel the password: the last batch's lines and status stay.
    const Lines successesBefore = program.Successes();
    program.Press(IDC_ENCRYPT_FILES);
    // The save dialog moved the program's current folder: the name goes with its folder.
    ASSERT_TRUE(PickName(program, files.File("a.txt")));
    passwordDialog = TypePassword(program, password, true);
    ASSERT_NE(passwordDialog, nullptr);
    gui::Click(passwordDialog, IDCANCEL);
    ASSERT_TRUE(gui::WaitGone(passwordDialog));
    EXPECT_EQ(program.Successes(), successesBefore);
    EXPECT_EQ(program.Status(), "解密完成");
    EXPECT_EQ(ReadBytes(files.File("a.txt")), alpha);

    // The exit button ends the program.
    gui::Click(program.Main(), IDCANCEL);
    EXPECT_TRUE(gui::WaitFor([&] { return program.Exited(); }));
}

}  // namespace
