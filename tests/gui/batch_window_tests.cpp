// The window's batches at their edges: the many-files question for dropped and given paths,
// the refused folders (the data folder, links and other names of refused folders), the status
// after a batch that ends early, a drop under a running batch, the focus and the keys after a
// batch, and the list following its newest line.
#include <gtest/gtest.h>

#include <windows.h>

#include <commctrl.h>
#include <shellapi.h>
#include <shlobj.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "app/main_dlg.h"
#include "jobs/job_texts.h"
#include "platform/faults.h"
#include "platform/fs.h"
#include "platform/wide_win.h"
#include "res/resource.h"
#include "tests/gui/batch_checks.h"
#include "tests/gui/drop.h"
#include "tests/gui/desktop_program.h"
#include "tests/gui/driven_dialog.h"
#include "tests/gui/gui_driver.h"
#include "tests/support/test_files.h"
#include "tests/support/wine_path.h"

namespace {

using Lines = std::vector<std::string>;

const char PASSWORD[] = "Ost7pass";
const char MAIN_TITLE[] = "大文件加密";
const char REFUSED_FOLDER_TEXT[] = "不能处理系统目录、本程序所在的目录或本程序的数据目录：";
const char DROP_DURING_BATCH[] = "正在处理文件，拖入的文件未处理。请在处理完成后再拖入。";

// Polls until done(); the deadline moves on while progress() changes, so a busy machine only
// makes the wait longer. On failure, says how far it got.
::testing::AssertionResult WaitWhileAdvancing(const std::function<bool()>& done, const std::function<int()>& progress,
                                              DWORD stillMs = 30000) {
    int last = progress();
    DWORD lastMove = GetTickCount();
    const DWORD start = lastMove;
    while (!done()) {
        const int now = progress();
        if (now != last) {
            last = now;
            lastMove = GetTickCount();
        } else if (GetTickCount() - lastMove > stillMs) {
            return ::testing::AssertionFailure()
                   << "stuck at " << now << " after " << (GetTickCount() - start) / 1000 << " s (" << stillMs / 1000
                   << " s without a step)";
        }
        Sleep(20);
    }
    return ::testing::AssertionSuccess();
}

int BarPos(HWND main) {
    return static_cast<int>(SendMessageW(GetDlgItem(main, IDC_BATCH_PROGRESS), PBM_GETPOS, 0, 0));
}
bool Idle(HWND main) { return IsWindowEnabled(GetDlgItem(main, IDC_STOP_BATCH)) == FALSE; }

// The batch ended with that status: waited on as long as the bar moves.
::testing::AssertionResult WaitForEnd(HWND main, const std::string& closing) {
    return WaitWhileAdvancing([&] { return gui::ItemText(main, IDC_STATUS) == closing && Idle(main); },
                              [&] { return BarPos(main); });
}

Lines BoxTexts(HWND box) {
    Lines texts;
    for (const std::string& text : gui::StaticTexts(box))
        if (!text.empty()) texts.push_back(text);
    return texts;
}

// Small files with content of their own; the originals are kept.
struct FolderOfFiles {
    std::vector<std::pair<std::string, Bytes>> files;

    FolderOfFiles(const std::string& folder, int count) {
        for (int i = 0; i < count; ++i) {
            char name[32];
            std::snprintf(name, sizeof(name), "f%04d.txt", i);
            files.emplace_back(platform::JoinPath(folder, name), TextBytes(60 + i % 32, static_cast<unsigned>(i)));
            WriteBytes(files.back().first, files.back().second);
        }
    }
    int Changed() const {
        int changed = 0;
        for (const auto& [path, original] : files) changed += ReadBytes(path) != original ? 1 : 0;
        return changed;
    }
};

// The visible rows of a list and its first one.
struct ListView {
    int count, top, rows;
};
ListView ViewOf(HWND list) {
    RECT client;
    GetClientRect(list, &client);
    const int height = static_cast<int>(SendMessageW(list, LB_GETITEMHEIGHT, 0, 0));
    return {static_cast<int>(SendMessageW(list, LB_GETCOUNT, 0, 0)),
            static_cast<int>(SendMessageW(list, LB_GETTOPINDEX, 0, 0)),
            height > 0 ? (client.bottom - client.top) / height : 0};
}

void PressKey(HWND target, UINT key) {
    PostMessageW(target, WM_KEYDOWN, key, 1);
    PostMessageW(target, WM_KEYUP, key, 0xC0000001);
}

// ---------------------------------------------------------------- the program from its command line

struct GivenPathsCase {
    const char* name;
    int files;            // in the folder named; -1: the path names nothing
    int answer;           // to the many-files question; 0: none asked
    const char* status;   // after the batch
    int encrypted;
};

class GivenPaths : public testing::TestWithParam<GivenPathsCase> {};

// Paths named on the command line ask as a picked folder does: 否 leaves everything as it was,
// 是 runs; a path that names nothing is told and leaves the status as it was.
TEST_P(GivenPaths, AskForManyFilesAndEndWithTheirStatus) {
    const GivenPathsCase& c = GetParam();
    ScratchDir dir;
    const std::string folder = dir.MakeFolder("given");
    FolderOfFiles files(folder, c.files > 0 ? c.files : 0);
    const std::string path = c.files < 0 ? dir.File("missing") : folder;
    CDesktopProgram program(WindowsPath(OSTRILAN_EXE), dir.Path(), "", "/encrypt \"" + path + "\"");
    ASSERT_TRUE(program.Ready()) << program.Problem();
    ASSERT_TRUE(program.EnterPassword(PASSWORD, true));
    if (c.answer != 0 || c.files < 0) {
        HWND box = program.WaitForDialog();
        ASSERT_NE(box, nullptr);
        const Lines texts = BoxTexts(box);
        if (c.files < 0) {
            ASSERT_EQ(texts.size(), 1u);
            EXPECT_EQ(texts[0].rfind(path + ": ", 0), 0u) << texts[0];
            gui::Click(box, IDOK);
        } else {
            EXPECT_EQ(texts, Lines{"将加密 " + std::to_string(c.files) + " 个文件（0.0 MB），是否继续？"});
            gui::Click(box, c.answer);
        }
        ASSERT_TRUE(gui::WaitGone(box));
    }
    ASSERT_TRUE(WaitForEnd(program.Main(), c.status)) << "status " << program.Status();
    EXPECT_EQ(CountEnding(program.Successes(), SUFFIX_ENCRYPTED), c.encrypted);
    EXPECT_EQ(files.Changed(), c.encrypted);
    EXPECT_EQ(gui::FindOtherDialog(program.Pid(), {program.Main()}), nullptr);
}

const GivenPathsCase GIVEN_PATHS[] = {
    {"ManyFilesNo", 12, IDNO, "", 0},
    {"ManyFilesYes", 12, IDYES, "加密完成", 12},
    {"MissingPath", -1, 0, "", 0},
};
INSTANTIATE_TEST_SUITE_P(CommandLine, GivenPaths, testing::ValuesIn(GIVEN_PATHS),
                         [](const testing::TestParamInfo<GivenPathsCase>& info) { return std::string(info.param.name); });

// ---------------------------------------------------------------- the refused folders

std::string LocalAppData() {
    wchar_t folder[MAX_PATH] = {};
    SHGetFolderPathW(nullptr, CSIDL_LOCAL_APPDATA | CSIDL_FLAG_CREATE, nullptr, SHGFP_TYPE_CURRENT, folder);
    return platform::FromWide(folder);
}

// The program's data folder, a folder inside it and the folder holding it are never a batch:
// a message, and nothing more (no password, the status stays).
TEST(BatchWindowRefusal, TheDataFolderWhatHoldsItAndWhatLiesInIt) {
    const std::string holder = LocalAppData();
    ASSERT_FALSE(holder.empty());
    const std::string data = platform::JoinPath(holder, "Ostrilan");
    CreateDirectoryW(platform::ToWide(data).c_str(), nullptr);
    const std::string inner = platform::JoinPath(data, "picked-" + std::to_string(GetCurrentProcessId()));
    ASSERT_TRUE(CreateDirectoryW(platform::ToWide(inner).c_str(), nullptr)) << inner;
    ScratchDir dir;
    CDesktopProgram program(WindowsPath(OSTRILAN_EXE), dir.Path());
    ASSERT_TRUE(program.Ready()) << program.Problem();
    for (const std::string& folder : {data, inner, holder}) {
        program.Press(IDC_ENCRYPT_FOLDER);
        ASSERT_TRUE(program.PickFolder(folder));
        HWND box = program.WaitForDialog();
        ASSERT_NE(box, nullptr) << folder;
        EXPECT_EQ(BoxTexts(box), Lines{REFUSED_FOLDER_TEXT + folder});
        gui::Click(box, IDOK);
        ASSERT_TRUE(gui::WaitGone(box));
        program.Settle();
        EXPECT_EQ(gui::FindTopWindow(program.Pid(), "请输入密码"), nullptr) << folder;
        EXPECT_EQ(program.Status(), "") << folder;
        EXPECT_FALSE(program.BatchRunning()) << folder;
    }
    RemoveDirectoryW(platform::ToWide(inner).c_str());
}

// The refusal's box for folder, answered; then nothing more: no password, the status stays.
void ExpectRefusedAndNothingMore(const CDesktopProgram& program, const std::string& folder) {
    HWND box = program.WaitForDialog();
    ASSERT_NE(box, nullptr) << folder;
    EXPECT_EQ(BoxTexts(box), Lines{REFUSED_FOLDER_TEXT + folder});
    gui::Click(box, IDOK);
    ASSERT_TRUE(gui::WaitGone(box));
    program.Settle();
    EXPECT_EQ(gui::FindTopWindow(program.Pid(), "请输入密码"), nullptr) << folder;
    EXPECT_EQ(program.Status(), "") << folder;
    EXPECT_FALSE(program.BatchRunning()) << folder;
}

// Links into the Windows folder, to the folder that holds the data folder and to the program's
// folder, and paths through such links, are refused as the folders' own names are; a link to an ordinary
// folder is a batch (the password is asked). Wine cannot make folder links itself:
// make_refusal_links.sh makes Unix links, in the folder OSTRILAN_REFUSAL_LINKS names.
TEST(BatchWindowRefusal, LinksToRefusedFoldersAreRefusedToo) {
    const char* links = std::getenv("OSTRILAN_REFUSAL_LINKS");
    ASSERT_NE(links, nullptr) << "run by ctest, after gui_refusal_links";
    const std::string linkDir = WindowsPath(links);
    const struct {
        std::string folder;
        bool refused;
    } cases[] = {
        {linkDir + "\\windows", true},
        {linkDir + "\\system32", true},
        {linkDir + "\\windows\\Fonts", true},
        {linkDir + "\\data-holder", true},
        {linkDir + "\\data-holder\\Ostrilan", true},
        {linkDir + "\\program", true},
        {linkDir + "\\plain", false},
    };
    CreateDirectoryW(platform::ToWide(platform::JoinPath(LocalAppData(), "Ostrilan")).c_str(), nullptr);
    ScratchDir dir;
    CDesktopProgram program(WindowsPath(OSTRILAN_EXE), dir.Path());
    ASSERT_TRUE(program.Ready()) << program.Problem();
    for (const auto& c : cases) {
        ASSERT_TRUE(platform::IsFolder(c.folder)) << c.folder;
        program.Press(IDC_ENCRYPT_FOLDER);
        ASSERT_TRUE(program.PickFolder(c.folder));
        if (c.refused) {
            ExpectRefusedAndNothingMore(program, c.folder);
            continue;
        }
        HWND box = program.WaitForDialog();
        ASSERT_NE(box, nullptr) << c.folder;
        EXPECT_EQ(gui::WindowText(box), "请输入密码") << c.folder;
        gui::Click(box, IDCANCEL);
        ASSERT_TRUE(gui::WaitGone(box));
    }
}

// Drive Z:'s name of the Windows folder (the folder browser shows it as C:'s) is refused when
// given on the command line, and so is a folder below it.
TEST(BatchWindowRefusal, DriveZsNameOfTheWindowsFolderIsRefused) {
    char prefix[MAX_PATH] = {};
    ASSERT_NE(GetEnvironmentVariableA("WINEPREFIX", prefix, MAX_PATH), 0u) << "run under Wine";
    wchar_t windows[MAX_PATH] = {};
    ASSERT_NE(GetWindowsDirectoryW(windows, MAX_PATH), 0u);
    const std::string alias = WindowsPath(std::string(prefix) + "/drive_c/" + platform::FromWide(windows).substr(3));
    ScratchDir dir;
    for (const std::string& folder : {alias, alias + "\\system32"}) {
        ASSERT_TRUE(platform::IsFolder(folder)) << folder;
        CDesktopProgram program(WindowsPath(OSTRILAN_EXE), dir.Path(), "", "/encrypt \"" + folder + "\"");
        ASSERT_TRUE(program.Ready()) << program.Problem();
        ASSERT_TRUE(program.EnterPassword(PASSWORD, true));
        ExpectRefusedAndNothingMore(program, folder);
    }
}

// ---------------------------------------------------------------- after a picked folder's batch

// The list follows its newest line; afterwards the button that started the batch has the
// focus: Space presses it again, Enter never ends the program, Escape does.
TEST(BatchWindowAfter, TheNewestLineInSightTheFocusBackAndTheKeysWork) {
    ScratchDir dir;
    const int count = 60;
    FolderOfFiles files(dir.Path(), count);
    CDesktopProgram program(WindowsPath(OSTRILAN_EXE), dir.Path());
    ASSERT_TRUE(program.Ready()) << program.Problem();
    HWND main = program.Main();

    program.Press(IDC_DECRYPT_FOLDER);
    ASSERT_TRUE(program.PickFolder(dir.Path()));
    ASSERT_TRUE(program.EnterPassword(PASSWORD, false));
    HWND question = program.WaitForDialog();
    ASSERT_NE(question, nullptr);
    gui::Click(question, IDYES);
    ASSERT_TRUE(gui::WaitGone(question));
    ASSERT_TRUE(WaitForEnd(main, "解密完成")) << "status " << program.Status();
    program.Settle();

    const ListView view = ViewOf(GetDlgItem(main, IDC_LIST_SUCCESS));
    EXPECT_EQ(view.count, count);
    ASSERT_GT(view.rows, 0);
    ASSERT_LT(view.rows, count) << "the list must hold more lines than it shows";
    EXPECT_GE(view.top + view.rows, view.count) << "the newest line is out of sight: top " << view.top;

    EXPECT_EQ(gui::FocusOf(main), GetDlgItem(main, IDC_DECRYPT_FOLDER))
        << "the focus is on control " << GetDlgCtrlID(gui::FocusOf(main));
    PressKey(gui::FocusOf(main), VK_RETURN);
    HWND browser = program.WaitForDialog();
    ASSERT_NE(browser, nullptr) << "Enter pressed nothing";
    gui::Click(browser, IDCANCEL);
    ASSERT_TRUE(gui::WaitGone(browser));
    program.Settle();
    EXPECT_TRUE(program.Running()) << "Enter ended the program";

    PressKey(gui::FocusOf(main), VK_SPACE);
    browser = program.WaitForDialog();
    ASSERT_NE(browser, nullptr) << "Space pressed nothing";
    gui::Click(browser, IDCANCEL);
    ASSERT_TRUE(gui::WaitGone(browser));
    program.Settle();
    EXPECT_TRUE(program.Running()) << "Space ended the program";

    HWND focus = gui::FocusOf(main);
    ASSERT_NE(focus, nullptr);
    PressKey(focus, VK_ESCAPE);
    EXPECT_TRUE(gui::WaitFor([&] { return program.Exited(); })) << "Escape did not end the idle program";
}

// ---------------------------------------------------------------- drops, in this process

void Drop(HWND main, const std::vector<std::string>& paths) {
    PostMessageW(main, WM_DROPFILES, reinterpret_cast<WPARAM>(MakeDrop(paths)), 0);
}

// The choice and the password of a drop's batch.
void ChooseAndEnter(int choiceButton) {
    HWND choice = gui::WaitForTopWindow(GetCurrentProcessId(), "选择操作");
    ASSERT_NE(choice, nullptr);
    gui::Click(choice, choiceButton);
    HWND password = gui::WaitForTopWindow(GetCurrentProcessId(), "请输入密码");
    ASSERT_NE(password, nullptr);
    gui::TypeText(GetDlgItem(password, IDC_PASSWORD), PASSWORD);
    if (choiceButton == IDC_CHOOSE_ENCRYPT) gui::TypeText(GetDlgItem(password, IDC_PASSWORD_CONFIRM), PASSWORD);
    gui::Click(password, IDOK);
    ASSERT_TRUE(gui::WaitGone(password));
}

HWND WaitForBox(HWND main) { return gui::WaitForOtherDialog(GetCurrentProcessId(), {main}); }

// Holds the batch at one of its file opens until let go: a drop then lands under a running
// batch however fast the batch or however busy the machine.
class CBatchStop {
public:
    CBatchStop()
        : m_hReached(CreateEventW(nullptr, TRUE, FALSE, nullptr)), m_hLetGo(CreateEventW(nullptr, TRUE, FALSE, nullptr)) {}
    ~CBatchStop() {
        LetGo();
        platform::faults::Disarm();
        CloseHandle(m_hReached);
        CloseHandle(m_hLetGo);
    }
    CBatchStop(const CBatchStop&) = delete;
    CBatchStop& operator=(const CBatchStop&) = delete;

    // The nth open from now stops.
    void AtOpen(int nth) { platform::faults::Hook(platform::faults::Op::Open, nth, &Stop, this); }
    bool WaitReached() const { return WaitForSingleObject(m_hReached, 60000) == WAIT_OBJECT_0; }
    void LetGo() { SetEvent(m_hLetGo); }

private:
    static void Stop(void* context) {
        auto* self = static_cast<CBatchStop*>(context);
        SetEvent(self->m_hReached);
        WaitForSingleObject(self->m_hLetGo, 60000);
    }

    HANDLE m_hReached;
    HANDLE m_hLetGo;
};

// A dropped folder of many files asks first: 否 leaves the files, the lists and the status;
// 是 runs it. A drop under the running batch is told and leaves its paths alone; afterwards
// the first batch button has the focus.
TEST(BatchWindowDrop, ManyFilesAskADropUnderABatchIsToldAndTheFocusComesBack) {
    ScratchDir dir;
    const std::string many = dir.MakeFolder("many");
    const int count = 400;
    FolderOfFiles files(many, count);
    const std::string other = dir.File("other.txt");
    const Bytes otherBytes = TextBytes(300, 99);
    WriteBytes(other, otherBytes);
    const std::string question = "将解密 " + std::to_string(count) + " 个文件（0.0 MB），是否继续？";
    CBatchStop stop;
    CMainDlg dialog;
    RunDriven(dialog, [&] {
        HWND main = gui::WaitForTopWindow(GetCurrentProcessId(), MAIN_TITLE);
        ASSERT_NE(main, nullptr);

        Drop(main, {many});
        ASSERT_NO_FATAL_FAILURE(ChooseAndEnter(IDC_CHOOSE_DECRYPT));
        HWND box = WaitForBox(main);
        ASSERT_NE(box, nullptr);
        EXPECT_EQ(BoxTexts(box), Lines{question});
        gui::Click(box, IDNO);
        ASSERT_TRUE(gui::WaitGone(box));
        ASSERT_TRUE(gui::WaitFor([&] { return Idle(main) && gui::ItemText(main, IDC_STATUS) == ""; }))
            << gui::ItemText(main, IDC_STATUS);
        EXPECT_EQ(gui::ListLines(GetDlgItem(main, IDC_LIST_SUCCESS)), Lines());

        Drop(main, {many});
        ASSERT_NO_FATAL_FAILURE(ChooseAndEnter(IDC_CHOOSE_DECRYPT));
        box = WaitForBox(main);
        ASSERT_NE(box, nullptr);
        EXPECT_EQ(BoxTexts(box), Lines{question});
        stop.AtOpen(count / 10);
        gui::Click(box, IDYES);
        ASSERT_TRUE(gui::WaitGone(box));
        ASSERT_TRUE(stop.WaitReached()) << "the batch did not start";
        Drop(main, {other});
        box = WaitForBox(main);
        ASSERT_NE(box, nullptr) << "the drop under the batch was not told";
        EXPECT_EQ(BoxTexts(box), Lines{DROP_DURING_BATCH});
        EXPECT_EQ(gui::FindTopWindow(GetCurrentProcessId(), "选择操作"), nullptr);
        gui::Click(box, IDOK);
        ASSERT_TRUE(gui::WaitGone(box));
        stop.LetGo();
        ASSERT_TRUE(WaitForEnd(main, "解密完成")) << gui::ItemText(main, IDC_STATUS);
        const Lines lines = gui::ListLines(GetDlgItem(main, IDC_LIST_SUCCESS));
        EXPECT_EQ(CountEnding(lines, SUFFIX_NOT_ENCRYPTED), count);
        // The scroll range is the widest line as the window's own DC measures it.
        int widest = 0;
        HDC dc = GetDC(main);
        for (const std::string& line : lines) {
            const std::wstring wide = platform::ToWide(line);
            SIZE size = {};
            GetTextExtentPoint32W(dc, wide.c_str(), static_cast<int>(wide.size()), &size);
            widest = std::max(widest, static_cast<int>(size.cx));
        }
        ReleaseDC(main, dc);
        EXPECT_GT(widest, 0);
        EXPECT_EQ(SendMessageW(GetDlgItem(main, IDC_LIST_SUCCESS), LB_GETHORIZONTALEXTENT, 0, 0), widest);
        EXPECT_EQ(gui::FocusOf(main), GetDlgItem(main, IDC_ENCRYPT_FOLDER))
            << "the focus is on control " << GetDlgCtrlID(gui::FocusOf(main));
    });
    EXPECT_EQ(files.Changed(), 0);
    EXPECT_EQ(ReadBytes(other), otherBytes);
}

}  // namespace
