// The news check of the real main window, built to ask a loopback server: timer ticks
// fetch the notice, the popup shows it once, "ID" in the registry remembers it across runs,
// and an unreachable server gives its two message boxes.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>

#include "app/main_dlg.h"
#include "fw/app.h"
#include "fw/registry_key.h"
#include "tests/gui/driven_dialog.h"
#include "tests/gui/gui_driver.h"
#include "platform/text_codec.h"
#include "tests/news/loopback.h"
#include "tests/support/progress_wait.h"

namespace {

const char MAIN_TITLE[] = "大文件加密";
const char POPUP_TITLE[] = "消息通知";
const COLORREF TEXT_COLOUR = RGB(12, 78, 124);

bool IsNear(COLORREF a, COLORREF b) {
    return std::abs(GetRValue(a) - GetRValue(b)) <= 24 && std::abs(GetGValue(a) - GetGValue(b)) <= 24 &&
           std::abs(GetBValue(a) - GetBValue(b)) <= 24;
}

// The main window with its news state open to the test.
class CNewsProbeDlg : public CMainDlg {
public:
    const CNewsPopup& Popup() const { return m_newsPopup; }
    bool Fetching() const { return m_newsThread.Running(); }
};

// As the server writes it: in code page 936.
std::string Notice(const std::string& id, const std::string& title) {
    return platform::Utf8ToCp936("id= " + id + " \r\ntitle= " + title +
                                 " \r\ndescription= 本次更新修复了若干问题。\r\n欢迎下载。 \r\nhref= " +
                                 "http://127.0.0.1/news/" + id + ".html \r\n")
        .value();
}

// The value as the system's own tool reports it, or "" when there is none.
std::string RegistryId() {
    const std::string out = loopback::RunAndRead("reg query \"HKLM\\software\\TpwOstrilan\\global\" /v ID");
    const size_t type = out.find("REG_SZ");
    if (type == std::string::npos) return "";
    size_t start = out.find_first_not_of(' ', type + 6);
    const size_t end = out.find_first_of("\r\n", start);
    return start == std::string::npos ? "" : out.substr(start, end - start);
}

void ForgetRegistryId() {
    HKEY key = nullptr;
    if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, "software\\TpwOstrilan\\global", 0, KEY_SET_VALUE, &key) == ERROR_SUCCESS) {
        RegDeleteValueA(key, "ID");
        RegCloseKey(key);
    }
}

int RequestCount() {
    const std::string log = loopback::ReadAll(loopback::Root() + "\\requests.log");
    return static_cast<int>(std::count(log.begin(), log.end(), '\n'));
}

// One timer tick, handled to its end (no message box may open during it): the fetch runs
// on a thread of its own, then the window takes its result.
void Tick(const CNewsProbeDlg& dialog, HWND main) {
    DWORD_PTR ignored = 0;
    SendMessageTimeoutA(main, WM_TIMER, NEWS_TIMER_ID, 0, SMTO_NORMAL, 20000, &ignored);
    EXPECT_TRUE(gui::WaitFor([&] { return !dialog.Fetching(); }, 20000));
    SendMessageTimeoutA(main, WM_NULL, 0, 0, SMTO_NORMAL, 20000, &ignored);
}

// A timer tick whose check has started when this returns.
void StartCheck(HWND main) {
    DWORD_PTR ignored = 0;
    SendMessageTimeoutA(main, WM_TIMER, NEWS_TIMER_ID, 0, SMTO_NORMAL, 5000, &ignored);
}

bool ServerMarks(const char* name) {
    return GetFileAttributesA((loopback::Root() + "\\" + name).c_str()) != INVALID_FILE_ATTRIBUTES;
}

// How long one question to the window took, in ms (2000 when it gave no answer).
DWORD AnswerTime(HWND main) {
    const DWORD asked = GetTickCount();
    DWORD_PTR ignored = 0;
    const bool answered = SendMessageTimeoutA(main, WM_NULL, 0, 0, SMTO_NORMAL, 2000, &ignored) != 0;
    return answered ? GetTickCount() - asked : 2000;
}

void PrintSlowest(DWORD slowest) {
    std::printf("slowest answer of the window: %lu ms\n", static_cast<unsigned long>(slowest));
}

// Asks the window every 20 ms until done() or the time is up: the slowest answer in ms.
DWORD SlowestAnswer(HWND main, DWORD forMs, const std::function<bool()>& done = [] { return false; }) {
    DWORD slowest = 0;
    const DWORD start = GetTickCount();
    while (GetTickCount() - start < forMs && !done()) {
        slowest = std::max(slowest, AnswerTime(main));
        Sleep(20);
    }
    PrintSlowest(slowest);
    return slowest;
}

// The bytes of the huge body the server has sent so far.
long long HugeBytesSent() { return std::atoll(loopback::ReadAll(loopback::Root() + "\\huge-sent").c_str()); }

// The same while the fetch goes on, for as long as the server keeps sending.
DWORD SlowestAnswerWhileHugeFetch(const CNewsProbeDlg& dialog, HWND main) {
    DWORD slowest = 0;
    CProgressWait wait("bytes sent", 1LL << 30, std::chrono::seconds(60));
    EXPECT_TRUE(wait.Until(
        [&] {
            if (!dialog.Fetching()) return true;
            slowest = std::max(slowest, AnswerTime(main));
            return false;
        },
        HugeBytesSent))
        << "stalled: " << wait.Report();
    std::printf("%s\n", wait.Report().c_str());
    testing::Test::RecordProperty("pace", wait.Report());
    PrintSlowest(slowest);
    return slowest;
}

std::string CommandLineOfThisProgram() {
    char path[MAX_PATH] = {};
    GetModuleFileNameA(nullptr, path, MAX_PATH);
    return std::string("\"") + path + "\"";
}

HWND FindPopup() { return gui::FindTopWindow(GetCurrentProcessId(), POPUP_TITLE, "Lumen_MiniNews"); }

// The main window run here while drive() works on it from another thread.
void RunDriven(CDialog& dialog, const std::function<void(HWND)>& drive) {
    ::RunDriven(dialog, [&] {
        HWND main = gui::WaitForTopWindow(GetCurrentProcessId(), MAIN_TITLE);
        if (main != nullptr) drive(main);
    });
}

class NewsCheckTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_FALSE(loopback::Env("NEWS_TEST_PORT").empty()) << "run through loopback_server.py";
        ForgetRegistryId();
    }
};

// First, while the server runs (the later run below stops it). Servers that never answer, send a gigabyte, or a byte a second: the window answers
// within 100 ms throughout, and only the outcomes of a failed check appear.
TEST_F(NewsCheckTest, HostileServersNeverHoldTheWindow) {
    const std::string behaviour = loopback::Root() + "\\behaviour";
    int requests = RequestCount();
    CNewsProbeDlg dialog;
    DWORD endedIn = 0;
    RunDriven(dialog, [&](HWND main) {
        // A gigabyte: refused after 64 KiB as a failed read, so nothing is shown. Under Wine the
        // fetch's thread goes on reading some hundred megabytes before it is done with the
        // request (longer on a loaded machine); the window never waits for it.
        loopback::Serve(behaviour, "huge");
        StartCheck(main);
        EXPECT_LT(SlowestAnswerWhileHugeFetch(dialog, main), 100u) << "huge";
        EXPECT_FALSE(dialog.Fetching());
        DWORD_PTR ignored = 0;
        SendMessageTimeoutA(main, WM_NULL, 0, 0, SMTO_NORMAL, 5000, &ignored);
        EXPECT_EQ(RequestCount(), ++requests) << "the server was asked";
        EXPECT_EQ(gui::FindOtherDialog(GetCurrentProcessId(), {main}), nullptr);
        EXPECT_EQ(FindPopup(), nullptr);
        EXPECT_EQ(dialog.m_strLastNewsId, "");

        // No answer: the receive time-out fails the open, which gives the two boxes of a failed check.
        loopback::Serve(behaviour, "silent");
        StartCheck(main);
        HWND box = nullptr;
        EXPECT_LT(SlowestAnswer(main, 30000,
                                [&] { return (box = gui::FindOtherDialog(GetCurrentProcessId(), {main})) != nullptr; }),
                  100u)
            << "silent";
        ASSERT_NE(box, nullptr) << "the time-out ends the check";
        EXPECT_EQ(RequestCount(), ++requests);
        std::vector<std::string> messages;
        for (int i = 0; i < 2 && box != nullptr; ++i) {
            for (const std::string& text : gui::StaticTexts(box))
                if (!text.empty()) messages.push_back(text);
            gui::Click(box, IDOK);
            gui::WaitGone(box);
            box = i == 0 ? gui::WaitForOtherDialog(GetCurrentProcessId(), {main}) : nullptr;
        }
        EXPECT_EQ(messages, (std::vector<std::string>{"CInternetException", "Internet Fail"}));

        // A byte a second: the window answers, and closes at once while the fetch goes on.
        // (Wine without a window manager waits up to 2 s for X to take the last box away: not timed.)
        SendMessageTimeoutA(main, WM_NULL, 0, 0, SMTO_NORMAL, 5000, &ignored);
        loopback::Serve(behaviour, "drip");
        StartCheck(main);
        EXPECT_LT(SlowestAnswer(main, 4000), 100u) << "drip";
        EXPECT_TRUE(dialog.Fetching());
        EXPECT_EQ(RequestCount(), ++requests);
        const DWORD closing = GetTickCount();
        gui::Click(main, IDCANCEL);
        EXPECT_TRUE(gui::WaitGone(main, 2000));
        endedIn = GetTickCount() - closing;
    });
    EXPECT_LT(endedIn, 2000u);
    EXPECT_EQ(FindPopup(), nullptr);
    loopback::Serve(behaviour, "");
    // The drip's connection is gone before the next test asks the server.
    EXPECT_TRUE(gui::WaitFor([] { return ServerMarks("drip-ended"); }, 30000));
    Sleep(1000);
}

TEST_F(NewsCheckTest, NoticeIsShownOncePerMachineAndLaterIdsAreRecorded) {
    loopback::Serve(loopback::NewsFile(), Notice("20261222-1", "新版本发布"));

    // First run: the first tick shows the notice, the second shows nothing.
    {
        CNewsProbeDlg dialog;
        RunDriven(dialog, [&](HWND main) {
            EXPECT_EQ(FindPopup(), nullptr) << "no check before the first tick";
            Tick(dialog, main);
            HWND popup = FindPopup();
            ASSERT_NE(popup, nullptr);
            EXPECT_TRUE(IsWindowVisible(popup));
            RECT frame = {}, workArea = {};
            GetWindowRect(popup, &frame);
            SystemParametersInfoA(SPI_GETWORKAREA, 0, &workArea, 0);
            EXPECT_EQ(frame.right, workArea.right);
            EXPECT_EQ(frame.bottom, workArea.bottom);
            EXPECT_EQ(dialog.Popup().Model().Item(POPUP_TITLE_ITEM).text, "新版本发布");
            EXPECT_EQ(dialog.Popup().Model().Item(POPUP_DESCRIPTION_ITEM).text, "本次更新修复了若干问题。\r\n欢迎下载。");
            EXPECT_EQ(dialog.Popup().Model().Link(), "http://127.0.0.1/news/20261222-1.html");
            Sleep(300);
            const gui::Image shot = gui::Capture(popup);
            EXPECT_TRUE(gui::SavePng(shot, "news-check-popup"));
            int textPixels = 0;
            for (int y = 26; y < 145; ++y) {
                for (int x = 8; x < 242; ++x) textPixels += IsNear(shot.At(x, y), TEXT_COLOUR) ? 1 : 0;
            }
            EXPECT_GT(textPixels, 40) << "title and description are drawn";
            EXPECT_EQ(RegistryId(), "20261222-1");
            EXPECT_EQ(dialog.m_strLastNewsId, "20261222-1");

            PostMessageA(popup, WM_CLOSE, 0, 0);
            EXPECT_TRUE(gui::WaitGone(popup));
            const int before = RequestCount();
            Tick(dialog, main);
            EXPECT_EQ(RequestCount(), before + 1) << "the tick fetched again";
            EXPECT_EQ(FindPopup(), nullptr);
        });
    }

    // The program starts again, the id still in the registry: the later run is a process
    // of its own, this test program run with the filter below.
    std::string output;
    const std::string self = CommandLineOfThisProgram();
    SetEnvironmentVariableA("NEWS_LATER_RUN", "1");
    const int status = loopback::Run(self + " --gtest_filter=NewsCheckLaterRun.*", output);
    SetEnvironmentVariableA("NEWS_LATER_RUN", nullptr);
    EXPECT_EQ(status, 0) << output;
    EXPECT_NE(output.find("[  PASSED  ] 1 test"), std::string::npos) << output;
}

// The later run, started by the test above; skipped when run on its own.
TEST(NewsCheckLaterRun, SameIdShowsNothingThenNewIdsAreRecorded) {
    if (loopback::Env("NEWS_LATER_RUN").empty()) GTEST_SKIP() << "started by NoticeIsShownOncePerMachine...";
    ASSERT_EQ(RegistryId(), "20261222-1");
    // Nothing for the id of the first run; a new id is shown, and one that arrives while
    // its popup is open is recorded but not shown.
    {
        CNewsProbeDlg dialog;
        RunDriven(dialog, [&](HWND main) {
            const int before = RequestCount();
            Tick(dialog, main);
            EXPECT_EQ(RequestCount(), before + 1);
            EXPECT_EQ(FindPopup(), nullptr);
            EXPECT_EQ(dialog.m_strLastNewsId, "20261222-1");

            loopback::Serve(loopback::NewsFile(), Notice("20261223-2", "第二条消息"));
            Tick(dialog, main);
            HWND popup = FindPopup();
            ASSERT_NE(popup, nullptr);
            EXPECT_EQ(dialog.Popup().Model().Item(POPUP_TITLE_ITEM).text, "第二条消息");
            EXPECT_EQ(RegistryId(), "20261223-2");

            loopback::Serve(loopback::NewsFile(), Notice("20261224-3", "第三条消息"));
            Tick(dialog, main);
            EXPECT_EQ(FindPopup(), popup);
            EXPECT_EQ(dialog.Popup().Model().Item(POPUP_TITLE_ITEM).text, "第二条消息");
            EXPECT_EQ(dialog.m_strLastNewsId, "20261224-3");
            EXPECT_EQ(RegistryId(), "20261224-3");

            // The server goes away: two boxes in turn, and nothing else changes.
            ASSERT_TRUE(loopback::StopServer());
            PostMessageA(main, WM_TIMER, NEWS_TIMER_ID, 0);
            std::vector<std::string> messages, titles;
            std::vector<HWND> known = {main, popup};
            for (int box = 0; box < 2; ++box) {
                HWND message = gui::WaitForOtherDialog(GetCurrentProcessId(), known);
                if (message == nullptr) break;
                for (const std::string& text : gui::StaticTexts(message)) {
                    if (!text.empty()) messages.push_back(text);
                }
                titles.push_back(gui::WindowText(message));
                gui::Click(message, IDOK);
                gui::WaitGone(message);
            }
            EXPECT_EQ(messages, (std::vector<std::string>{"CInternetException", "Internet Fail"}));
            EXPECT_EQ(titles, (std::vector<std::string>(2, CWinApp::Instance()->AppName())));
            // Back in the window's own loop once the failed check has ended.
            DWORD_PTR ignored = 0;
            SendMessageTimeoutA(main, WM_NULL, 0, 0, SMTO_NORMAL, 20000, &ignored);
            EXPECT_EQ(FindPopup(), popup);
            EXPECT_EQ(dialog.m_strLastNewsId, "20261224-3");
            EXPECT_EQ(RegistryId(), "20261224-3");
        });
    }
}

}  // namespace
