// What Explorer reaches: the right-click entries the system menu writes for the running
// program, and later starts with paths while a window is open, whose paths the window takes
// (the starts end) and runs as one batch with one password question.
#include <gtest/gtest.h>

#include <windows.h>

#include <string>
#include <vector>

#include "jobs/job_texts.h"
#include "res/resource.h"
#include "platform/wide_win.h"
#include "tests/gui/batch_checks.h"
#include "tests/gui/desktop_program.h"
#include "tests/gui/gui_driver.h"
#include "tests/support/test_files.h"
#include "tests/support/wine_path.h"

namespace {

const char PASSWORD[] = "one-batch";
const DWORD START_ENDS_MS = 60000;

// A start of the program with these arguments; it should hand them over and end.
class CLaterStart {
public:
    CLaterStart(const std::string& exe, const std::string& arguments) {
        std::wstring command = platform::ToWide("\"" + exe + "\" " + arguments);
        STARTUPINFOW startup = {};
        startup.cb = sizeof(startup);
        if (!CreateProcessW(nullptr, &command[0], nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup, &m_process))
            m_process = {};
    }
    ~CLaterStart() {
        if (m_process.hProcess == nullptr) return;
        if (WaitForSingleObject(m_process.hProcess, 0) == WAIT_TIMEOUT) TerminateProcess(m_process.hProcess, 1);
        CloseHandle(m_process.hThread);
        CloseHandle(m_process.hProcess);
    }
    CLaterStart(const CLaterStart&) = delete;
    CLaterStart& operator=(const CLaterStart&) = delete;

    // It ended without a window of its own.
    bool EndedWithoutAWindow() const {
        if (m_process.hProcess == nullptr) return false;
        const bool ended = WaitForSingleObject(m_process.hProcess, START_ENDS_MS) == WAIT_OBJECT_0;
        return ended && gui::FindTopWindow(m_process.dwProcessId, "大文件加密") == nullptr;
    }

private:
    PROCESS_INFORMATION m_process = {};
};

std::string Quoted(const std::string& path) { return "\"" + path + "\""; }

// The command of a right-click entry under the user's classes; empty when there is none.
std::string EntryCommand(const char* entry) {
    const std::wstring key = platform::ToWide(std::string("Software\\Classes\\") + entry + "\\command");
    wchar_t value[1024] = {};
    DWORD size = sizeof(value);
    if (RegGetValueW(HKEY_CURRENT_USER, key.c_str(), nullptr, RRF_RT_REG_SZ, nullptr, value, &size) != ERROR_SUCCESS)
        return std::string();
    return platform::FromWide(value);
}

const char* const ENTRIES[] = {"*\\shell\\Ostrilan.Encrypt", "*\\shell\\Ostrilan.Decrypt",
                               "Directory\\shell\\Ostrilan.Encrypt", "Directory\\shell\\Ostrilan.Decrypt"};

}  // namespace

// The system menu's item writes the four entries for the running program, and takes them away again.
TEST(ExplorerEntries, TheSystemMenuAddsThenRemovesThem) {
    for (const char* entry : ENTRIES) ASSERT_EQ(EntryCommand(entry), "") << entry << ": from an earlier run";
    ScratchDir dir;
    const std::string exe = WindowsPath(OSTRILAN_EXE);
    CDesktopProgram program(exe, dir.Path());
    ASSERT_TRUE(program.Ready()) << program.Problem();

    PostMessageW(program.Main(), WM_SYSCOMMAND, ID_EXPLORER_MENU, 0);
    EXPECT_TRUE(gui::WaitFor([&] { return !EntryCommand(ENTRIES[3]).empty(); }));
    program.Settle();
    for (const char* entry : ENTRIES) {
        const std::string command = EntryCommand(entry);
        EXPECT_EQ(command.find("\"" + exe + "\" /"), 0u) << entry << ": " << command;
        const bool encrypts = std::string(entry).find("Encrypt") != std::string::npos;
        EXPECT_NE(command.find(encrypts ? " /encrypt \"%1\"" : " /decrypt \"%1\""), std::string::npos) << command;
    }

    PostMessageW(program.Main(), WM_SYSCOMMAND, ID_EXPLORER_MENU, 0);
    EXPECT_TRUE(gui::WaitFor([&] { return EntryCommand(ENTRIES[0]).empty(); }));
    program.Settle();
    for (const char* entry : ENTRIES) EXPECT_EQ(EntryCommand(entry), "") << entry;
}

// A start while the first one's password question is open joins its batch.
TEST(SecondStart, ItsPathsJoinTheBatchWhosePasswordIsAsked) {
    ScratchDir dir;
    const std::string a = dir.File("a.txt"), b = dir.File("b.txt");
    const Bytes alpha = TextBytes(2000, 1), beta = TextBytes(3000, 2);
    WriteBytes(a, alpha);
    WriteBytes(b, beta);
    const std::string exe = WindowsPath(OSTRILAN_EXE);
    CDesktopProgram program(exe, dir.Path(), "", "/encrypt " + Quoted(a));
    ASSERT_TRUE(program.Ready()) << program.Problem();
    ASSERT_NE(gui::WaitForTopWindow(program.Pid(), "请输入密码"), nullptr);

    const CLaterStart second(exe, "/encrypt " + Quoted(b));
    ASSERT_TRUE(second.EndedWithoutAWindow());
    ASSERT_TRUE(program.EnterPassword(PASSWORD, true));
    EXPECT_EQ(program.RunToEnd("加密完成"), std::vector<std::string>{});
    EXPECT_EQ(program.Successes(), (std::vector<std::string>{a + SUFFIX_ENCRYPTED, b + SUFFIX_ENCRYPTED}));
    EXPECT_NE(ReadBytes(a), alpha);
    EXPECT_NE(ReadBytes(b), beta);
    program.Settle();
    EXPECT_EQ(gui::FindOtherDialog(program.Pid(), {program.Main()}), nullptr) << "a second question";
}

// Two starts with paths (as Explorer makes for two selected items) while a window is open:
// one window, one batch, one password question; a start of the other mode comes after it.
TEST(SecondStart, TwoStartsMakeOneBatchInTheOpenWindow) {
    ScratchDir dir;
    const std::string a = dir.File("a.txt"), folder = dir.MakeFolder("folder");
    const std::string inner = folder + "\\inner.txt";
    const Bytes alpha = TextBytes(2500, 3), gamma = TextBytes(900, 4);
    WriteBytes(a, alpha);
    WriteBytes(inner, gamma);
    const std::string exe = WindowsPath(OSTRILAN_EXE);
    CDesktopProgram program(exe, dir.Path());
    ASSERT_TRUE(program.Ready()) << program.Problem();

    {
        const CLaterStart first(exe, "/encrypt " + Quoted(a));
        const CLaterStart second(exe, "/encrypt " + Quoted(folder));
        ASSERT_TRUE(first.EndedWithoutAWindow());
        ASSERT_TRUE(second.EndedWithoutAWindow());
    }
    ASSERT_TRUE(program.EnterPassword(PASSWORD, true));
    EXPECT_EQ(program.RunToEnd("加密完成"), std::vector<std::string>{});
    const std::vector<std::string> lines = program.Successes();
    EXPECT_EQ(CountEnding(lines, SUFFIX_ENCRYPTED), 2) << testing::PrintToString(lines);
    EXPECT_NE(ReadBytes(a), alpha);
    EXPECT_NE(ReadBytes(inner), gamma);
    program.Settle();
    EXPECT_EQ(gui::FindOtherDialog(program.Pid(), {program.Main()}), nullptr) << "a second question";

    // Decrypting is a batch of its own, after the one that ran.
    {
        const CLaterStart decrypt(exe, "/decrypt " + Quoted(a) + " " + Quoted(folder));
        ASSERT_TRUE(decrypt.EndedWithoutAWindow());
    }
    ASSERT_TRUE(program.EnterPassword(PASSWORD, false));
    EXPECT_EQ(program.RunToEnd("解密完成"), std::vector<std::string>{});
    EXPECT_EQ(ReadBytes(a), alpha);
    EXPECT_EQ(ReadBytes(inner), gamma);
}
