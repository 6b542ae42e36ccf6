// The strong container's check box in the password dialog of the real program: off the first
// time, then as the user last left it, in the next dialog and the next run; hidden when
// decrypting. A ticked box seals strong, with the key's status before the count line.
#include <gtest/gtest.h>

#include <windows.h>

#include <functional>
#include <string>
#include <vector>

#include "jobs/job_texts.h"
#include "jobs/strong_texts.h"
#include "platform/wide_win.h"
#include "res/resource.h"
#include "tests/gui/desktop_program.h"
#include "tests/gui/gui_driver.h"
#include "tests/support/test_files.h"
#include "tests/support/wine_path.h"

namespace {

using Lines = std::vector<std::string>;

const char PASSWORD[] = "Ost7强pass";
const wchar_t CHOICE_KEY[] = L"Software\\Ostrilan";
const wchar_t CHOICE_VALUE[] = L"Strong";

// The stored choice as the system holds it: -1 when there is none.
long StoredChoice() {
    HKEY key = nullptr;
    if (RegOpenKeyExW(HKEY_CURRENT_USER, CHOICE_KEY, 0, KEY_QUERY_VALUE, &key) != ERROR_SUCCESS) return -1;
    DWORD type = 0, value = 0, size = sizeof value;
    const LONG status = RegQueryValueExW(key, CHOICE_VALUE, nullptr, &type, reinterpret_cast<BYTE*>(&value), &size);
    RegCloseKey(key);
    return status == ERROR_SUCCESS && type == REG_DWORD ? static_cast<long>(value) : -1;
}

// The user has never chosen: no stored value.
void ForgetChoice() {
    HKEY key = nullptr;
    if (RegOpenKeyExW(HKEY_CURRENT_USER, CHOICE_KEY, 0, KEY_SET_VALUE, &key) != ERROR_SUCCESS) return;
    RegDeleteValueW(key, CHOICE_VALUE);
    RegCloseKey(key);
}

Lines ReadLines(const std::string& path) {
    Lines lines;
    std::string line;
    for (char c : ReadText(path)) {
        if (c != '\n') {
            line += c;
            continue;
        }
        lines.push_back(line);
        line.clear();
    }
    return lines;
}

bool WaitForStatus(const CDesktopProgram& program, const std::string& text) {
    program.Settle();
    return gui::WaitFor([&] { return program.Status() == text && !program.BatchRunning(); }, 60000);
}

HWND StrongBox(HWND dialog) { return GetDlgItem(dialog, IDC_PASSWORD_STRONG); }
bool Ticked(HWND dialog) { return SendMessageW(StrongBox(dialog), BM_GETCHECK, 0, 0) == BST_CHECKED; }
bool Shown(HWND dialog) { return IsWindowVisible(StrongBox(dialog)) != FALSE; }
// A click on the box, as the mouse would give it.
void ClickBox(HWND dialog) { SendMessageW(StrongBox(dialog), BM_CLICK, 0, 0); }

// Encrypts one picked file of the folder; the dialog is handed to `choose` with both
// passwords typed, then confirmed. Returns the success lines.
Lines EncryptPicked(const CDesktopProgram& program, const std::string& folder, const std::string& name,
                    const std::function<void(HWND)>& choose) {
    program.Press(IDC_ENCRYPT_FILES);
    if (!program.PickName(name, folder)) {
        ADD_FAILURE() << "no open dialog";
        return {};
    }
    HWND dialog = program.TypePassword(PASSWORD, true);
    if (dialog == nullptr) {
        ADD_FAILURE() << "no password dialog";
        return {};
    }
    choose(dialog);
    gui::Click(dialog, IDOK);
    EXPECT_TRUE(WaitForStatus(program, CLOSING_TEXT_ENCRYPT));
    return program.Successes();
}

// The box of the next encryption's dialog, and that decryption's dialog does not show it.
bool TickedInNextDialogs(const CDesktopProgram& program, const std::string& file, const char* shot) {
    program.Press(IDC_DECRYPT_FILES);
    EXPECT_TRUE(program.PickName(file));
    HWND dialog = program.TypePassword(PASSWORD, false);
    if (dialog == nullptr) {
        ADD_FAILURE() << "no password dialog";
        return false;
    }
    EXPECT_FALSE(Shown(dialog)) << "decryption needs no choice";
    gui::Click(dialog, IDCANCEL);
    gui::WaitGone(dialog);

    program.Press(IDC_ENCRYPT_FILES);
    EXPECT_TRUE(program.PickName(file));
    dialog = program.TypePassword("", false);
    if (dialog == nullptr) {
        ADD_FAILURE() << "no password dialog";
        return false;
    }
    EXPECT_TRUE(Shown(dialog));
    const bool ticked = Ticked(dialog);
    Sleep(200);
    EXPECT_TRUE(gui::SavePng(gui::Capture(dialog), shot));
    gui::Click(dialog, IDCANCEL);
    gui::WaitGone(dialog);
    return ticked;
}

// Every test starts as a user who never chose, and leaves no choice behind for the other
// window tests, which seal the older container.
class StrongChoice : public testing::Test {
protected:
    void SetUp() override { ForgetChoice(); }
    void TearDown() override { ForgetChoice(); }
};

TEST_F(StrongChoice, TickedSealsStrongAndComesBackTicked) {
    ScratchDir work, files;
    const std::string statusLog = work.File("status.log");
    const Bytes plain = TextBytes(5000, 7);
    WriteBytes(files.File("a.txt"), plain);
    SetEnvironmentVariableW(L"OSTRILAN_STATUS_LOG", platform::ToWide(statusLog).c_str());
    {
        CDesktopProgram program(WindowsPath(OSTRILAN_EXE), files.Path(), WindowsPath(OSTRILAN_STATUS_HOOK));
        ASSERT_TRUE(program.Ready()) << program.Problem();
        bool offFirst = true;
        const Lines lines = EncryptPicked(program, files.Path(), "a.txt", [&](HWND dialog) {
            offFirst = !Ticked(dialog);
            ClickBox(dialog);
            EXPECT_TRUE(Ticked(dialog));
            Sleep(200);
            EXPECT_TRUE(gui::SavePng(gui::Capture(dialog), "password-dialog-strong-ticked"));
        });
        EXPECT_TRUE(offFirst) << "the box is off until the user first ticks it";
        EXPECT_EQ(lines, Lines{files.File("a.txt") + SUFFIX_STRONG_ENCRYPTED});
        const Bytes sealed = ReadBytes(files.File("a.txt"));
        ASSERT_GE(sealed.size(), 8u);
        EXPECT_EQ(std::string(sealed.begin(), sealed.begin() + 8), "#0011-2#");
        // The key's status, then the count line again.
        EXPECT_EQ(ReadLines(statusLog),
                  (Lines{STATUS_MAKING_KEY, "正在加密：0", "正在加密：1", CLOSING_TEXT_ENCRYPT}));
        EXPECT_EQ(StoredChoice(), 1);
        EXPECT_TRUE(TickedInNextDialogs(program, files.File("a.txt"), "password-dialog-strong-next"));

        program.Press(IDC_DECRYPT_FILES);
        ASSERT_TRUE(program.PickName(files.File("a.txt")));
        ASSERT_TRUE(program.EnterPassword(PASSWORD, false));
        ASSERT_TRUE(WaitForStatus(program, CLOSING_TEXT_DECRYPT));
        EXPECT_EQ(program.Successes(), Lines{files.File("a.txt") + SUFFIX_DECRYPTED});
        EXPECT_TRUE(ReadBytes(files.File("a.txt")) == plain);
        gui::Click(program.Main(), IDCANCEL);
        EXPECT_TRUE(gui::WaitFor([&] { return program.Exited(); }));
    }
    // Per user, not per run.
    CDesktopProgram again(WindowsPath(OSTRILAN_EXE), files.Path());
    ASSERT_TRUE(again.Ready()) << again.Problem();
    EXPECT_TRUE(TickedInNextDialogs(again, files.File("a.txt"), "password-dialog-strong-next-run"));
    gui::Click(again.Main(), IDCANCEL);
    EXPECT_TRUE(gui::WaitFor([&] { return again.Exited(); }));
}

TEST_F(StrongChoice, UntickedIsRememberedOff) {
    ScratchDir files;
    WriteBytes(files.File("b.txt"), TextBytes(3000, 8));
    {
        CDesktopProgram program(WindowsPath(OSTRILAN_EXE), files.Path());
        ASSERT_TRUE(program.Ready()) << program.Problem();
        // Ticked by a first encryption, then left off by the second.
        EncryptPicked(program, files.Path(), "b.txt", [](HWND dialog) {
            if (!Ticked(dialog)) ClickBox(dialog);
        });
        ASSERT_EQ(StoredChoice(), 1);
        program.Press(IDC_DECRYPT_FILES);
        ASSERT_TRUE(program.PickName(files.File("b.txt")));
        ASSERT_TRUE(program.EnterPassword(PASSWORD, false));
        ASSERT_TRUE(WaitForStatus(program, CLOSING_TEXT_DECRYPT));

        bool wasTicked = false;
        const Lines lines = EncryptPicked(program, files.Path(), "b.txt", [&](HWND dialog) {
            wasTicked = Ticked(dialog);
            ClickBox(dialog);
        });
        EXPECT_TRUE(wasTicked);
        EXPECT_EQ(lines, Lines{files.File("b.txt") + SUFFIX_ENCRYPTED});
        const Bytes sealed = ReadBytes(files.File("b.txt"));
        ASSERT_GE(sealed.size(), 8u);
        EXPECT_NE(std::string(sealed.begin(), sealed.begin() + 8), "#0011-2#");
        EXPECT_EQ(StoredChoice(), 0);
        EXPECT_FALSE(TickedInNextDialogs(program, files.File("b.txt"), "password-dialog-strong-off"));
        gui::Click(program.Main(), IDCANCEL);
        EXPECT_TRUE(gui::WaitFor([&] { return program.Exited(); }));
    }
    CDesktopProgram again(WindowsPath(OSTRILAN_EXE), files.Path());
    ASSERT_TRUE(again.Ready()) << again.Problem();
    EXPECT_FALSE(TickedInNextDialogs(again, files.File("b.txt"), "password-dialog-strong-off-next-run"));
    gui::Click(again.Main(), IDCANCEL);
    EXPECT_TRUE(gui::WaitFor([&] { return again.Exited(); }));
}

}  // namespace
