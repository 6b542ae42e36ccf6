// The password dialog, the main window's layout, system menu and custom controls, run in
// this process and driven from a second thread as a user would drive them.
#include <gtest/gtest.h>

#include <shlobj.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include "app/main_dlg.h"
#include "app/send_to_link.h"
#include "fw/app.h"
#include "jobs/job_texts.h"
#include "platform/fs.h"
#include "platform/wide_win.h"
#include "res/resource.h"
#include "tests/gui/batch_checks.h"
#include "tests/gui/drop.h"
#include "tests/gui/driven_dialog.h"
#include "tests/gui/gui_driver.h"
#include "tests/support/progress_wait.h"
#include "tests/support/test_files.h"
#include "ui/mode_choice_dlg.h"
#include "ui/password_dlg.h"

namespace {

// These texts are compared whole with what the message box shows, so a change of wording in the
// dialog has to be made here too.
const char MSG_MISMATCH[] = "密码不一致，请重新输入";
const char MSG_EMPTY[] = "密码不能为空！";
const char MSG_NO_CODE_PAGE_FORM[] = "密码含有不支持的字符，请重新输入";



// ---------------------------------------------------------------- password dialog

struct Attempt {
    std::string first;
    // An empty string is not the same as none: it clears the repeat field and then confirms with
    // it empty, which in a new-password dialog is a mismatch unless the first field is empty as
    // well.
    std::optional<std::string> repeat;  // none: leave the repeat field alone
};

// One run of the dialog: the attempts are played in order until one is accepted. The messages, the
// dialog's result and the password it holds at the end are then compared with the last three
// fields.
struct PasswordCase {
    const char* name;
    int mode;
    std::vector<Attempt> attempts;
    std::vector<std::string> messages;  // shown in this order
    INT_PTR result;
    std::string password;
};

// Filled on the driving thread and read once the dialog has ended. The flags start as false, so a
// dialog that never appeared fails the focus check instead of passing unseen.
struct PasswordSeen {
    bool focusInFirst = false;
    bool repeatVisible = false;
    bool repeatLabelVisible = false;
    RECT dialogRect = {};
    std::vector<std::string> messages;
    std::vector<std::string> messageTitles;
};

// After OK: the message box the dialog shows, or nothing when the dialog ended.
void TakeMessageBox(HWND dialog, PasswordSeen& seen) {
    const DWORD pid = GetCurrentProcessId();
    HWND box = nullptr;
    // Confirming has two outcomes, a refusal in a second dialog or the end of this one, and the
    // wait stops at whichever comes first. The password dialog is excluded from the search, or it
    // would be taken for its own message box.
    gui::WaitFor([&] {
        box = gui::FindOtherDialog(pid, {dialog});
        return box != nullptr || !IsWindow(dialog);
    });
    // With no box there is nothing to record: the password was accepted, or the wait ran out. In
    // the second case the missing message shows up when the lists are compared.
    if (box == nullptr || !IsWindow(dialog)) return;
    // A box can hold a static control without text, such as the one for its icon, and that is not
    // a message.
    for (const std::string& text : gui::StaticTexts(box)) {
        if (!text.empty()) seen.messages.push_back(text);
    }
    seen.messageTitles.push_back(gui::WindowText(box));
    gui::Click(box, IDOK);
    // The next attempt needs the box gone: while it is up the password dialog is disabled, and the
    // next search could find this box again and record its message twice.
    gui::WaitGone(box);
}

// Plays one case against a dialog whose mode the caller has already set. The dialog's own result
// comes back through the reference, and what was seen on screen is the return value.
PasswordSeen DrivePassword(const PasswordCase& c, CPasswordDlg& dialog, INT_PTR& result) {
    PasswordSeen seen;
    result = RunDriven(dialog, [&] {
        HWND dlg = gui::WaitForTopWindow(GetCurrentProcessId(), "请输入密码");
        if (dlg == nullptr) return;
        seen.focusInFirst = gui::FocusOf(dlg) == GetDlgItem(dlg, IDC_PASSWORD);
        seen.repeatVisible = IsWindowVisible(GetDlgItem(dlg, IDC_PASSWORD_CONFIRM)) != FALSE;
        seen.repeatLabelVisible = IsWindowVisible(GetDlgItem(dlg, IDC_PASSWORD_CONFIRM_LABEL)) != FALSE;
        GetWindowRect(dlg, &seen.dialogRect);
        for (const Attempt& attempt : c.attempts) {
            // A refused attempt may leave its text in the field, so it is emptied before the next
            // one is typed.
            gui::SetText(GetDlgItem(dlg, IDC_PASSWORD), "");
            gui::TypeText(GetDlgItem(dlg, IDC_PASSWORD), attempt.first);
            if (attempt.repeat) {
                gui::SetText(GetDlgItem(dlg, IDC_PASSWORD_CONFIRM), "");
                gui::TypeText(GetDlgItem(dlg, IDC_PASSWORD_CONFIRM), *attempt.repeat);
            }
            gui::Click(dlg, IDOK);
            TakeMessageBox(dlg, seen);
            // An accepted password destroys the window, so the attempts left over have nothing to
            // be typed into. If they run out first, the script returns with the dialog still open
            // and RunDriven has to end it; that is where the IDCANCEL of MismatchThenCancel comes
            // from.
            if (!IsWindow(dlg)) return;
        }
    });
    return seen;
}

// The first case fixes the order of the checks. Abc with abc differs in case alone and is a
// mismatch; x with nothing and nothing with x are mismatches too, so the comparison comes before
// the test for emptiness. Two empty fields agree and get as far as the empty message, and Abc
// twice is accepted. Blanks count as a password: two spaces are returned untrimmed.
const PasswordCase PASSWORD_CASES[] = {
    {"TwiceAlikeAfterRefusals", PWD_NEW,
     {{"Abc", std::string("abc")}, {"x", std::string("")}, {"", std::string("x")}, {"", std::string("")},
      {"Abc", std::string("Abc")}},
     {MSG_MISMATCH, MSG_MISMATCH, MSG_MISMATCH, MSG_EMPTY}, IDOK, "Abc"},
    {"MismatchThenCancel", PWD_NEW, {{"secret", std::string("secreT")}}, {MSG_MISMATCH}, IDCANCEL, ""},
    {"OnceEmptyThenBlanks", PWD_EXISTING, {{"", std::nullopt}, {"  ", std::nullopt}}, {MSG_EMPTY}, IDOK, "  "},
    // The hidden repeat field is never compared.
    {"OnceIgnoresHiddenRepeat", PWD_EXISTING, {{"pw", std::string("other")}}, {}, IDOK, "pw"},
    // A character code page 936 cannot hold would give another tag on another platform; 密码 is taken.
    {"NoCodePageFormThenChinese", PWD_NEW,
     {{"key \xF0\x9F\x98\x80", std::string("key \xF0\x9F\x98\x80")},
      {"\xE5\xAF\x86\xE7\xA0\x81", std::string("\xE5\xAF\x86\xE7\xA0\x81")}},
     {MSG_NO_CODE_PAGE_FORM}, IDOK, "\xE5\xAF\x86\xE7\xA0\x81"},
};

// GoogleTest finds this overload through the type's namespace and prints the case name in its
// reports. Without it the parameter would be shown as raw bytes.
void PrintTo(const PasswordCase& c, std::ostream* os) { *os << c.name; }

class PasswordDialog : public testing::TestWithParam<PasswordCase> {};

TEST_P(PasswordDialog, RefusesInOrderAndReturnsThePassword) {
    const PasswordCase& c = GetParam();
    CPasswordDlg dialog;
    dialog.m_nMode = c.mode;
    INT_PTR result = 0;
    const PasswordSeen seen = DrivePassword(c, dialog, result);

    EXPECT_TRUE(seen.focusInFirst);
    // The repeat field and its label go together: shown for a new password, hidden for an existing
    // one.
    EXPECT_EQ(seen.repeatVisible, c.mode == PWD_NEW);
    EXPECT_EQ(seen.repeatLabelVisible, c.mode == PWD_NEW);
    // Compares number and order as well as wording, so an extra or a missing refusal fails the
    // case.
    EXPECT_EQ(seen.messages, c.messages);
    for (const std::string& title : seen.messageTitles) EXPECT_EQ(title, testApp.AppName());
    EXPECT_EQ(result, c.result);
    EXPECT_EQ(dialog.m_strPassword, c.password);
}

// The case name becomes part of the test name, so it must be unique and made of letters and
// digits.
INSTANTIATE_TEST_SUITE_P(Cases, PasswordDialog, testing::ValuesIn(PASSWORD_CASES),
                         [](const testing::TestParamInfo<PasswordCase>& info) { return info.param.name; });

// Runs the dialog once per mode and compares the outer sizes, so hiding the repeat field must not
// shrink the window. Index 0 is the new-password mode and index 1 the existing one.
TEST(PasswordDialogLook, BothModesKeepTheDialogSize) {
    RECT sizes[2] = {};
    bool seen[2] = {};
    int index = 0;
    for (int mode : {PWD_NEW, PWD_EXISTING}) {
        CPasswordDlg dialog;
        dialog.m_nMode = mode;
        RunDriven(dialog, [&] {
            HWND dlg = gui::WaitForTopWindow(GetCurrentProcessId(), "请输入密码");
            if (dlg == nullptr) return;
            seen[index] = true;
            gui::TypeText(GetDlgItem(dlg, IDC_PASSWORD), "pass");
            GetWindowRect(dlg, &sizes[index]);
            // Gives the dialog time to paint the typed text before its picture is taken.
            Sleep(200);
            const char* name = mode == PWD_NEW ? "password-dialog-encrypt" : "password-dialog-decrypt";
            EXPECT_TRUE(gui::SavePng(gui::Capture(dlg), name));
        });
        // Checked outside the script because an ASSERT inside a lambda leaves just the lambda, and
        // the loop would go on with an empty rectangle.
        ASSERT_TRUE(seen[index]) << "no password dialog in mode " << mode;
        ++index;
    }
    EXPECT_EQ(sizes[0].right - sizes[0].left, sizes[1].right - sizes[1].left);
    EXPECT_EQ(sizes[0].bottom - sizes[0].top, sizes[1].bottom - sizes[1].top);
    // Two empty rectangles would also be equal in size; this rules them out.
    EXPECT_GT(sizes[0].right - sizes[0].left, 0);
}

// ---------------------------------------------------------------- main window

HWND WaitForMainWindow() { return gui::WaitForTopWindow(GetCurrentProcessId(), "大文件加密"); }

// A client rectangle starts at 0,0, so its right and bottom are the width and height the layout
// checks work with.
RECT ClientOf(HWND hwnd) {
    RECT client;
    GetClientRect(hwnd, &client);
    return client;
}

// The list rectangles are in the dialog's client coordinates, which is what lets their edges be
// compared directly with the client's right and bottom.
struct ListLayout {
    RECT success;
    RECT failure;
    RECT client;
};

ListLayout LayoutOf(HWND dlg) {
    return {gui::ClientRectOf(GetDlgItem(dlg, IDC_LIST_SUCCESS)), gui::ClientRectOf(GetDlgItem(dlg, IDC_LIST_FAIL)),
            ClientOf(dlg)};
}

// A size notification that arrives before the controls are bound.
class CEarlySizeDlg : public CMainDlg {
public:
    RECT before = {};
    RECT after = {};

protected:
    // The base class's handler has to run last: the test needs a size message that comes before it
    // has bound the controls.
    BOOL OnInitDialog() override {
        before = gui::ClientRectOf(GetDlgItem(m_hWnd, IDC_LIST_FAIL));
        // Sent, not posted, so it has been handled by the time the rectangle is read again. Were
        // the layout rule applied to 200 by 100, the failure list's right edge would be at 190 and
        // its bottom at 92.
        SendMessageA(m_hWnd, WM_SIZE, SIZE_RESTORED, MAKELPARAM(200, 100));
        after = gui::ClientRectOf(GetDlgItem(m_hWnd, IDC_LIST_FAIL));
        return CMainDlg::OnInitDialog();
    }
};

// The top left corners stay where they were at the start. The success list stretches to the right
// alone, the failure list to the right and downwards. For a client of 800 by 600 the success list
// ends at 795, and the failure list at 790 and 592.
void ExpectLayoutFollowsClient(const ListLayout& layout, const ListLayout& initial) {
    const int cx = layout.client.right;
    const int cy = layout.client.bottom;
    EXPECT_EQ(layout.success.left, initial.success.left);
    EXPECT_EQ(layout.success.top, initial.success.top);
    EXPECT_EQ(layout.success.right, cx - 5);
    EXPECT_EQ(layout.success.bottom, initial.success.bottom);
    EXPECT_EQ(layout.failure.left, initial.failure.left);
    EXPECT_EQ(layout.failure.top, initial.failure.top);
    EXPECT_EQ(layout.failure.right, cx - 10);
    EXPECT_EQ(layout.failure.bottom, cy - 8);
}

// Posted, so the driving thread does not wait for the command. One that opens a modal dialog would
// hold a sent message until the dialog closes, and the driver is the one who has to close it.
void SysCommand(HWND dlg, WPARAM command) { PostMessageA(dlg, WM_SYSCOMMAND, command, 0); }

TEST(MainWindowSize, MaximiseRestoreAndMinimiseMoveOnlyTheListEdges) {
    CEarlySizeDlg dialog;
    ListLayout initial = {}, maximised = {}, restored = {}, afterMinimise = {};
    bool zoomed = false, iconic = false;
    RunDriven(dialog, [&] {
        HWND dlg = WaitForMainWindow();
        if (dlg == nullptr) return;
        initial = LayoutOf(dlg);
        SysCommand(dlg, SC_MAXIMIZE);
        zoomed = gui::WaitFor([&] { return IsZoomed(dlg) != FALSE; });
        // The zoomed state can be visible before the lists have been moved, so the layout is read
        // a little later.
        Sleep(200);
        maximised = LayoutOf(dlg);
        SysCommand(dlg, SC_RESTORE);
        gui::WaitFor([&] { return !IsZoomed(dlg); });
        Sleep(200);
        restored = LayoutOf(dlg);
        // Minimising also sends a size message, with next to no client area. After the restore the
        // lists must be back where they were, not left squeezed or inverted.
        SysCommand(dlg, SC_MINIMIZE);
        iconic = gui::WaitFor([&] { return IsIconic(dlg) != FALSE; });
        SysCommand(dlg, SC_RESTORE);
        gui::WaitFor([&] { return !IsIconic(dlg); });
        Sleep(200);
        afterMinimise = LayoutOf(dlg);
    });

    EXPECT_TRUE(EqualRect(&dialog.before, &dialog.after)) << "a size before binding moved a list";
    // Stops here when the window never appeared or never maximised; the layouts below would then
    // be empty or unchanged.
    ASSERT_TRUE(zoomed);
    EXPECT_GT(maximised.client.right, initial.client.right);
    ExpectLayoutFollowsClient(maximised, initial);
    ExpectLayoutFollowsClient(restored, initial);
    EXPECT_EQ(restored.client.right, initial.client.right);
    EXPECT_TRUE(iconic);
    ExpectLayoutFollowsClient(afterMinimise, initial);
    EXPECT_EQ(afterMinimise.success.right - afterMinimise.success.left,
              restored.success.right - restored.success.left);
}

// The window opens in the middle of the work area (or at its corner when it is larger).
TEST(MainWindowPlace, CentredInTheWorkArea) {
    CMainDlg dialog;
    // MapDialogRect turns dialog units into pixels. A horizontal unit is a quarter of the font's
    // base width and a vertical one an eighth of its height, so 4 by 8 units come back as exactly
    // the base width and height.
    RECT window = {}, work = {}, base = {0, 0, 4, 8};
    int dpi = 0;
    RunDriven(dialog, [&] {
        HWND dlg = WaitForMainWindow();
        if (dlg == nullptr) return;
        GetWindowRect(dlg, &window);
        MapDialogRect(dlg, &base);
        HDC screen = GetDC(nullptr);
        dpi = GetDeviceCaps(screen, LOGPIXELSY);
        ReleaseDC(nullptr, screen);
        Sleep(300);
        EXPECT_TRUE(gui::SavePng(gui::Capture(dlg), "main-window"));
    });
    SystemParametersInfoW(SPI_GETWORKAREA, 0, &work, 0);
    // The resolution is read inside the script, so zero means that the window never appeared.
    ASSERT_GT(dpi, 0);
    std::printf("dialog base units %ldx%ld at %d dpi; window %ldx%ld\n", base.right, base.bottom, dpi,
                window.right - window.left, window.bottom - window.top);
    // Both directions must fit for the window to be centred; if either is too large, the corner is
    // expected for both. The tolerance of one pixel is for halving: a window 601 wide in a work
    // area of 1920 starts at 659 and ends at 1260, which gives a middle of 959 against 960.
    if (window.right - window.left <= work.right - work.left && window.bottom - window.top <= work.bottom - work.top) {
        EXPECT_NEAR((window.left + window.right) / 2, (work.left + work.right) / 2, 1);
        EXPECT_NEAR((window.top + window.bottom) / 2, (work.top + work.bottom) / 2, 1);
    } else {
        EXPECT_EQ(window.left, work.left);
        EXPECT_EQ(window.top, work.top);
    }
}

TEST(MainWindowSystemMenu, AboutItemAndCommandsSixteenToThirtyOne) {
    CMainDlg dialog;
    std::string lastItemText;
    UINT lastItemId = 0;
    bool separatorBefore = false;
    std::vector<WPARAM> opened, notOpened;
    RunDriven(dialog, [&] {
        HWND dlg = WaitForMainWindow();
        if (dlg == nullptr) return;
        // FALSE asks for the window's own copy of the menu, with the items the program added; TRUE
        // would reset it to the system's default.
        HMENU menu = GetSystemMenu(dlg, FALSE);
        const int count = GetMenuItemCount(menu);
        wchar_t text[128] = {};
        GetMenuStringW(menu, count - 1, text, 128, MF_BYPOSITION);
        lastItemText = platform::FromWide(text);
        lastItemId = GetMenuItemID(menu, count - 1);
        separatorBefore = (GetMenuState(menu, count - 2, MF_BYPOSITION) & MF_SEPARATOR) != 0;

        // Windows keeps the low four bits of a system command for itself, so a handler masks them
        // off before comparing. 16, 17, 24 and 31 all become 16 and open the box, while 32 stays
        // 32 and 15 becomes 0. The last two test both sides of the range.
        for (WPARAM command : {16, 17, 24, 31, 32, 15}) {
            SysCommand(dlg, command);
            const bool shouldOpen = command >= 16 && command <= 31;
            HWND about = nullptr;
            // A box that should appear gets the full waiting time. For the other two commands half
            // a second without one counts as not opened, which keeps the test short.
            gui::WaitFor([&] { return (about = gui::FindTopWindow(GetCurrentProcessId(), "关于 Ostrilan")) != nullptr; },
                         shouldOpen ? gui::WAIT_MS : 500);
            if (about == nullptr) {
                notOpened.push_back(command);
                continue;
            }
            opened.push_back(command);
            if (command == 16) {
                Sleep(200);
                EXPECT_TRUE(gui::SavePng(gui::Capture(about), "about-box"));
            }
            gui::Click(about, IDOK);
            // A box still on screen would be found by the next round and credited to the wrong
            // command.
            gui::WaitGone(about);
        }
    });
    EXPECT_EQ(lastItemText, "关于 Ostrilan(&A)...");
    EXPECT_EQ(lastItemId, ID_ABOUT_BOX);
    EXPECT_TRUE(separatorBefore);
    EXPECT_EQ(opened, (std::vector<WPARAM>{16, 17, 24, 31}));
    EXPECT_EQ(notOpened, (std::vector<WPARAM>{32, 15}));
}

// The entry before the About item names what it will do, and does it to the shortcut.
TEST(MainWindowSystemMenu, SendToEntryAddsThenRemovesTheShortcut) {
    // The expected texts and states hold just when the shortcut is absent at the start. Two
    // toggles bring it back to absent, so a complete run leaves none behind.
    ASSERT_FALSE(send_to::Exists()) << "a shortcut from an earlier run";
    CMainDlg dialog;
    std::vector<std::string> texts;
    std::vector<bool> present;
    RunDriven(dialog, [&] {
        HWND dlg = WaitForMainWindow();
        if (dlg == nullptr) return;
        // Takes the entry's text and the shortcut's presence together. The three calls, before and
        // after each toggle, give the three entries compared at the end.
        const auto look = [&] {
            HMENU menu = GetSystemMenu(dlg, FALSE);
            wchar_t text[128] = {};
            GetMenuStringW(menu, ID_SEND_TO, text, 128, MF_BYCOMMAND);
            texts.push_back(platform::FromWide(text));
            present.push_back(send_to::Exists());
        };
        look();
        for (int toggle = 0; toggle < 2; ++toggle) {
            const bool before = send_to::Exists();
            SysCommand(dlg, ID_SEND_TO);
            // The shortcut can change while the command is still running, so this alone does not
            // show that the entry's text has caught up; the message sent next does.
            gui::WaitFor([&] { return send_to::Exists() != before; });
            SendMessageW(dlg, WM_NULL, 0, 0);  // back from the command
            look();
        }
    });
    EXPECT_EQ(texts, (std::vector<std::string>{"添加到“发送到”菜单", "从“发送到”菜单删除", "添加到“发送到”菜单"}));
    EXPECT_EQ(present, (std::vector<bool>{false, true, false}));
}

// ---------------------------------------------------------------- dropped paths

// The choice before a drop's batch answers the keyboard: Enter takes the default 加密, the
// mnemonics their buttons, Escape cancels.
struct ChoiceKey {
    const char* name;
    // Enter and Escape are virtual keys and go as key presses; the mnemonics go as characters,
    // which is the form a dialog matches them in.
    UINT message;
    WPARAM key;
    INT_PTR result;
    // Compared when the result is IDOK; for Escape the value is a filler.
    WalkMode mode;
};

const ChoiceKey CHOICE_KEYS[] = {
    {"Enter", WM_KEYDOWN, VK_RETURN, IDOK, WALK_ENCRYPT},
    {"E", WM_CHAR, 'e', IDOK, WALK_ENCRYPT},
    {"D", WM_CHAR, 'd', IDOK, WALK_DECRYPT},
    {"Escape", WM_KEYDOWN, VK_ESCAPE, IDCANCEL, WALK_ENCRYPT},
};

class ModeChoiceKeys : public testing::TestWithParam<ChoiceKey> {};

TEST_P(ModeChoiceKeys, ChooseOrCancel) {
    const ChoiceKey& key = GetParam();
    CModeChoiceDlg dialog;
    const INT_PTR result = RunDriven(dialog, [&] {
        HWND choice = gui::WaitForTopWindow(GetCurrentProcessId(), "选择操作");
        if (choice == nullptr) return;
        if (key.key == VK_RETURN) {
            Sleep(200);
            EXPECT_TRUE(gui::SavePng(gui::Capture(choice), "mode-choice"));
        }
        // Posted to the focused control, so the key passes through the dialog's message loop,
        // where Enter, Escape and mnemonics are translated. A sent message would go straight to
        // the control and skip that. The last argument is a repeat count of one.
        PostMessageW(gui::FocusOf(choice), key.message, key.key, 1);
        EXPECT_TRUE(gui::WaitGone(choice, 3000)) << "the key closes the dialog";
    });
    EXPECT_EQ(result, key.result);
    if (result == IDOK) {
        EXPECT_EQ(dialog.m_nMode, key.mode);
    }
}

INSTANTIATE_TEST_SUITE_P(Keys, ModeChoiceKeys, testing::ValuesIn(CHOICE_KEYS),
                         [](const testing::TestParamInfo<ChoiceKey>& info) { return std::string(info.param.name); });

// A file and a folder dropped on the window: the choice, the password, then one batch over
// exactly those paths (the file beside them is left); the window gives the drop back.
TEST(MainWindowDrop, ChoiceThenPasswordThenTheBatchOverTheDroppedPaths) {
    ScratchDir dir;
    const NamedPathsTree tree(dir);
    struct Round {
        int button;
        // True for encryption, which asks for the password twice. It also marks the round after
        // which the files are compared with their plain contents.
        bool repeat;
        const char* closing;
        const char* suffix;
    };
    // The order matters: the second round decrypts what the first has sealed, with the same
    // password.
    const Round rounds[] = {{IDC_CHOOSE_ENCRYPT, true, "加密完成", SUFFIX_ENCRYPTED},
                            {IDC_CHOOSE_DECRYPT, false, "解密完成", SUFFIX_DECRYPTED}};
    std::vector<bool> sealedAfterEncryption;
    CMainDlg dialog;
    RunDriven(dialog, [&] {
        HWND main = WaitForMainWindow();
        ASSERT_NE(main, nullptr);
        for (const Round& round : rounds) {
            // A new drop is made for each round, because the window frees the one it receives.
            HDROP drop = MakeDrop({tree.a, tree.sub});
            PostMessageW(main, WM_DROPFILES, reinterpret_cast<WPARAM>(drop), 0);
            HWND choice = gui::WaitForTopWindow(GetCurrentProcessId(), "选择操作");
            ASSERT_NE(choice, nullptr) << round.closing;
            // The choice being open shows that the window has taken the drop. GlobalSize gives 0
            // for a handle that is no longer valid, so a drop still allocated would show its size
            // here.
            EXPECT_EQ(GlobalSize(drop), 0u) << "the drop is finished";
            gui::Click(choice, round.button);
            HWND password = gui::WaitForTopWindow(GetCurrentProcessId(), "请输入密码");
            ASSERT_NE(password, nullptr) << round.closing;
            gui::TypeText(GetDlgItem(password, IDC_PASSWORD), "Ost7pass");
            if (round.repeat) gui::TypeText(GetDlgItem(password, IDC_PASSWORD_CONFIRM), "Ost7pass");
            gui::Click(password, IDOK);
            ASSERT_TRUE(WaitOnProgress(
                "files on the bar", 2,
                [&] {
                    // The closing text differs between the rounds, so the one left from the
                    // encryption cannot end the wait for the decryption. The stop button must be
                    // disabled too, so that the batch is really over before the lists and files
                    // are read.
                    return gui::ItemText(main, IDC_STATUS) == round.closing &&
                           !IsWindowEnabled(GetDlgItem(main, IDC_STOP_BATCH));
                },
                [&] { return gui::BarPosition(GetDlgItem(main, IDC_BATCH_PROGRESS)); }))
                << gui::ItemText(main, IDC_STATUS);
            // Two files are expected, the dropped one and the one reached through the dropped
            // folder. Counting by suffix keeps lines of the other kind out.
            EXPECT_EQ(CountEnding(gui::ListLines(GetDlgItem(main, IDC_LIST_SUCCESS)), round.suffix), 2) << round.closing;
            // Has to be read between the rounds, since the decryption restores the contents. The
            // third file was not dropped and must be unchanged even now.
            if (round.repeat)
                sealedAfterEncryption = {ReadBytes(tree.a) != tree.alpha, ReadBytes(tree.b) != tree.beta,
                                         ReadBytes(tree.c) != tree.gamma};
        }
    });
    EXPECT_EQ(sealedAfterEncryption, (std::vector<bool>{true, true, false}));
    EXPECT_EQ(ReadBytes(tree.a), tree.alpha);
    EXPECT_EQ(ReadBytes(tree.b), tree.beta);
    EXPECT_EQ(ReadBytes(tree.c), tree.gamma);
}

// Each dialog the window opens sits over the middle of it.
TEST(MainWindowPlace, ItsDialogsOpenCentredOnIt) {
    ScratchDir dir;
    const std::string file = dir.File("a.txt");
    WriteBytes(file, TextBytes(100, 1));
    RECT owner = {};
    std::vector<std::pair<std::string, RECT>> dialogs;
    CMainDlg dialog;
    RunDriven(dialog, [&] {
        HWND main = WaitForMainWindow();
        ASSERT_NE(main, nullptr);
        GetWindowRect(main, &owner);
        // Waits for a dialog and records its rectangle at once, while it is where it opened.
        // Returns null, with nothing recorded, when it does not appear.
        const auto opened = [&](const char* caption) {
            HWND shown = gui::WaitForTopWindow(GetCurrentProcessId(), caption);
            RECT r = {};
            if (shown != nullptr && GetWindowRect(shown, &r)) dialogs.emplace_back(caption, r);
            return shown;
        };
        SysCommand(main, ID_ABOUT_BOX);
        HWND about = opened("关于 Ostrilan");
        ASSERT_NE(about, nullptr);
        gui::Click(about, IDOK);
        gui::WaitGone(about);
        PostMessageW(main, WM_DROPFILES, reinterpret_cast<WPARAM>(MakeDrop({file})), 0);
        HWND choice = opened("选择操作");
        ASSERT_NE(choice, nullptr);
        gui::Click(choice, IDC_CHOOSE_DECRYPT);
        HWND password = opened("请输入密码");
        ASSERT_NE(password, nullptr);
        // Cancelled, so no batch starts; the drop serves just to bring up the two dialogs.
        gui::Click(password, IDCANCEL);
        gui::WaitGone(password);
    });
    // Without this a script that stopped early would leave the loop with fewer dialogs to check,
    // or none.
    ASSERT_EQ(dialogs.size(), 3u);
    for (const auto& [caption, r] : dialogs) {
        EXPECT_LT(r.right - r.left, owner.right - owner.left) << caption;
        EXPECT_NEAR((r.left + r.right) / 2, (owner.left + owner.right) / 2, 1) << caption;
        EXPECT_NEAR((r.top + r.bottom) / 2, (owner.top + owner.bottom) / 2, 1) << caption;
    }
}

// ---------------------------------------------------------------- custom controls

struct ButtonLooks {
    // The edge colours are samples of the same pixel in different states of the button, so they
    // can be compared with one another.
    COLORREF restingEdge = 0, hoverEdge = 0, leftEdge = 0, focusEdge = 0, focusHoverEdge = 0;
    COLORREF focusHoverRectLine = 0;  // where the dotted focus rectangle would run
    COLORREF corner = 0, besideButton = 0;  // the button's top-left pixel, the dialog's left of it
    // Set as the last step of the script. False means that it was cut short, and the zeros above
    // are not colours that were seen.
    bool captured = false;
};

// A pixel of the left inner edge, halfway down the button, beside the focus rectangle.
COLORREF LeftEdge(const gui::Image& image) { return image.At(3, image.height / 2); }

// Accepts light greys and greys with a touch of blue: 240, 240, 245 passes. The hover colour fails
// because 250 is not 196, and the focus colour because 153 is not 198.
bool IsGradientGrey(COLORREF c) { return GetRValue(c) == GetGValue(c) && GetBValue(c) >= GetRValue(c) && GetRValue(c) > 200; }

TEST(HoverButton, RestingHoveredAndFocusedLooks) {
    CMainDlg dialog;
    ButtonLooks looks;
    RunDriven(dialog, [&] {
        HWND dlg = WaitForMainWindow();
        if (dlg == nullptr) return;
        HWND button = GetDlgItem(dlg, IDC_ENCRYPT_FILES);
        RECT onScreen;
        GetWindowRect(button, &onScreen);
        const POINT centre = {(onScreen.left + onScreen.right) / 2, (onScreen.top + onScreen.bottom) / 2};
        RECT dialogRect;
        GetWindowRect(dlg, &dialogRect);
        // A resting place for the cursor near the bottom of the dialog, off the button. The cursor
        // may start anywhere, so it is moved here before the first picture.
        const POINT away = {(dialogRect.left + dialogRect.right) / 2, dialogRect.bottom - 20};

        SetCursorPos(away.x, away.y);
        Sleep(300);
        gui::Image resting = gui::Capture(button);
        EXPECT_TRUE(gui::SavePng(resting, "hover-button-resting"));
        looks.restingEdge = LeftEdge(resting);
        looks.corner = resting.At(0, 0);
        HDC screen = GetDC(nullptr);
        looks.besideButton = GetPixel(screen, onScreen.left - 2, onScreen.top);
        ReleaseDC(nullptr, screen);

        // Two positions two pixels apart make the mouse move within the button, not just arrive on
        // it.
        SetCursorPos(centre.x - 2, centre.y);
        SetCursorPos(centre.x, centre.y);
        // The button repaints in its own time, so its picture is polled. If the colour does not
        // come within three seconds the script goes on, and the comparison at the end reports the
        // colour found.
        gui::WaitFor([&] { return LeftEdge(gui::Capture(button)) == RGB(250, 196, 88); }, 3000);
        gui::Image hovered = gui::Capture(button);
        EXPECT_TRUE(gui::SavePng(hovered, "hover-button-hovered"));
        looks.hoverEdge = LeftEdge(hovered);

        SetCursorPos(away.x, away.y);
        gui::WaitFor([&] { return IsGradientGrey(LeftEdge(gui::Capture(button))); }, 3000);
        looks.leftEdge = LeftEdge(gui::Capture(button));

        // Focus is asked of the dialog by message, because SetFocus does not reach a window of
        // another thread. TRUE says that the first argument is the control's handle. The focus
        // stays for the next step, which puts the mouse over the focused button.
        PostMessageA(dlg, WM_NEXTDLGCTL, reinterpret_cast<WPARAM>(button), TRUE);
        gui::WaitFor([&] { return LeftEdge(gui::Capture(button)) == RGB(153, 198, 252); }, 3000);
        gui::Image focused = gui::Capture(button);
        EXPECT_TRUE(gui::SavePng(focused, "hover-button-focused"));
        looks.focusEdge = LeftEdge(focused);

        SetCursorPos(centre.x - 2, centre.y);
        SetCursorPos(centre.x, centre.y);
        gui::WaitFor([&] { return LeftEdge(gui::Capture(button)) == RGB(250, 196, 88); }, 3000);
        const gui::Image focusHovered = gui::Capture(button);
        looks.focusHoverEdge = LeftEdge(focusHovered);
        looks.focusHoverRectLine = focusHovered.At(2, focusHovered.height / 2);
        SetCursorPos(away.x, away.y);
        looks.captured = true;
    });
    ASSERT_TRUE(looks.captured);
    EXPECT_TRUE(IsGradientGrey(looks.restingEdge)) << std::hex << looks.restingEdge;
    EXPECT_EQ(looks.hoverEdge, RGB(250, 196, 88));
    EXPECT_TRUE(IsGradientGrey(looks.leftEdge)) << "the mouse left: plain again, " << std::hex << looks.leftEdge;
    EXPECT_EQ(looks.focusHoverEdge, RGB(250, 196, 88)) << "the mouse over a focused button shows the hover edges";
    EXPECT_EQ(looks.focusHoverRectLine, RGB(250, 196, 88)) << "and no focus rectangle";
    EXPECT_EQ(looks.focusEdge, RGB(153, 198, 252));
    // Outside the rounded outline the dialog shows, not the buffer's black.
    EXPECT_EQ(looks.corner, looks.besideButton) << std::hex << looks.corner;
    // If both samples were black, the comparison above would pass; this rules that out.
    EXPECT_NE(looks.corner, RGB(0, 0, 0));
}

// How far c is from the face colour toward pure red, 0 to 256, as text drawn in red over the
// face blends at its edges; -1 when c is no such blend.
int RedShare(COLORREF c, COLORREF face) {
    // Pure red has no green, so the loss of green measures how much red is mixed in. A face
    // without green cannot be measured that way and would divide by zero; it counts as full red
    // and is left to the check of the other channels.
    const int green = GetGValue(face);
    // With a face of 240, 240, 240 the colour 247, 120, 120 has lost half its green: 120 * 256 /
    // 240 = 128. Red should then be 240 + 15 * 128 / 256 = 247 and blue 120, so it is a blend of
    // 128. Black gives 256, but its red is 255 away from the expected value, so the result is -1.
    const int share = green > 0 ? (green - GetGValue(c)) * 256 / green : 256;
    if (share < 0 || share > 256) return -1;
    const int red = GetRValue(face) + (255 - GetRValue(face)) * share / 256;
    const int blue = GetBValue(face) * (256 - share) / 256;
    // Up to 24 levels per channel are allowed for rounding and for the way text smoothing mixes
    // its colours.
    return std::abs(GetRValue(c) - red) <= 24 && std::abs(GetBValue(c) - blue) <= 24 ? share : -1;
}

TEST(ColorLabel, StatusTextIsRedOnTheButtonFace) {
    CMainDlg dialog;
    int facePixels = 0, redPixels = 0, blendPixels = 0, otherPixels = 0, inkShares = 0;
    RunDriven(dialog, [&] {
        HWND dlg = WaitForMainWindow();
        if (dlg == nullptr) return;
        gui::SetText(GetDlgItem(dlg, IDC_STATUS), "加密完成");
        Sleep(200);
        const gui::Image label = gui::Capture(GetDlgItem(dlg, IDC_STATUS));
        EXPECT_TRUE(gui::SavePng(label, "status-label"));
        const COLORREF face = GetSysColor(COLOR_BTNFACE);
        for (int y = 0; y < label.height; ++y) {
            for (int x = 0; x < label.width; ++x) {
                const COLORREF c = label.At(x, y);
                const int share = RedShare(c, face);
                // The exact face colour is taken out first, since it would also pass as a blend
                // with a share of 0.
                if (c == face) {
                    ++facePixels;
                } else if (share < 0) {
                    ++otherPixels;
                } else {
                    // From 192, three quarters of the way to red, a pixel counts as red; below
                    // that it is a smoothed edge.
                    ++(share >= 192 ? redPixels : blendPixels);
                    // Adds up shares, so dividing by 256 gives whole pixels of ink: two half-red
                    // pixels of 128 count as one.
                    inkShares += share;
                }
            }
        }
    });
    // Red as much as 20 pixels of it, some of them full red: text, not a faint fringe.
    EXPECT_GT(inkShares / 256, 20);
    EXPECT_GT(redPixels, 0);
    // Most of the label must stay background, so a label filled with red would fail.
    EXPECT_GT(facePixels, redPixels + blendPixels);
    // Smoothed edges blend red into the face colour; nothing else is drawn.
    EXPECT_LT(otherPixels, (redPixels + blendPixels) / 10);
    std::printf("label: %d red, %d blended (%d pixels of ink), %d other\n", redPixels, blendPixels, inkShares / 256,
                otherPixels);
}

}  // namespace
