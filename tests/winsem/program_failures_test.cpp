// The desktop program through a batch in which every kind of failure happens: it goes on to
// the end, shows one line per file, and leaves every file as its line says.
#include <gtest/gtest.h>

#include <windows.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "jobs/crypt_jobs.h"
#include "res/resource.h"
#include "tests/support/recorded_jobs.h"
#include "tests/support/test_files.h"
#include "tests/gui/gui_driver.h"

namespace {

const int FILE_NAME_COMBO = 0x47c;
const int FILE_NAME_EDIT = 0x480;
const char PASSWORD[] = "Ost7pass";

using Lines = std::vector<std::string>;

Lines Sorted(Lines lines) {
    std::sort(lines.begin(), lines.end());
    return lines;
}

// A copy of the program in a folder of its own, which is where its head jobs keep their files.
class CProgram {
public:
    explicit CProgram(const ScratchDir& folder) : m_exe(folder.File("Ostrilan.exe")) {
        if (!CopyFileA(gui::WindowsPath(OSTRILAN_EXE).c_str(), m_exe.c_str(), FALSE)) return;
        std::string command = "\"" + m_exe + "\"";
        STARTUPINFOA startup = {};
        startup.cb = sizeof(startup);
        if (!CreateProcessA(nullptr, &command[0], nullptr, nullptr, FALSE, 0, nullptr, folder.Path().c_str(),
                            &startup, &m_process))
            return;
        WaitForInputIdle(m_process.hProcess, gui::WAIT_MS);
        m_main = gui::WaitForTopWindow(m_process.dwProcessId, "大文件加密");
    }
    ~CProgram() {
        if (m_process.hProcess == nullptr) return;
        if (m_main != nullptr && IsWindow(m_main)) gui::Click(m_main, IDCANCEL);
        if (WaitForSingleObject(m_process.hProcess, gui::WAIT_MS) != WAIT_OBJECT_0)
            TerminateProcess(m_process.hProcess, 1);
        CloseHandle(m_process.hThread);
        CloseHandle(m_process.hProcess);
    }
    CProgram(const CProgram&) = delete;
    CProgram& operator=(const CProgram&) = delete;

    bool Ready() const { return m_main != nullptr; }
    bool Running() const { return WaitForSingleObject(m_process.hProcess, 0) == WAIT_TIMEOUT && IsWindow(m_main); }
    DWORD Pid() const { return m_process.dwProcessId; }
    void Press(int button) const { PostMessageA(GetDlgItem(m_main, button), BM_CLICK, 0, 0); }
    std::string Status() const { return gui::ItemText(m_main, IDC_STATUS); }
    Lines Successes() const { return gui::ListLines(GetDlgItem(m_main, IDC_LIST_SUCCESS)); }
    Lines Failures() const { return gui::ListLines(GetDlgItem(m_main, IDC_LIST_FAIL)); }
    HWND Main() const { return m_main; }

    // Picks the names in the open dialog, after moving it to their folder.
    bool PickFiles(const std::string& folder, const Lines& names) const {
        HWND picker = gui::WaitForOtherDialog(Pid(), {m_main});
        HWND field = nullptr;
        if (picker == nullptr || !gui::WaitFor([&] { return (field = FileNameField(picker)) != nullptr; }))
            return false;
        gui::SetText(field, folder);
        gui::Click(picker, IDOK);
        // The field empties when the dialog moves; it keeps the text when it is there already.
        gui::WaitFor([&] { return gui::WindowText(field).empty(); }, 3000);
        std::string selection;
        for (const std::string& name : names) selection += "\"" + name + "\" ";
        gui::SetText(field, selection);
        gui::Click(picker, IDOK);
        return gui::WaitGone(picker);
    }

    bool TypePassword(bool twice) const {
        HWND dialog = gui::WaitForTopWindow(Pid(), "请输入密码");
        if (dialog == nullptr) return false;
        gui::TypeText(GetDlgItem(dialog, IDC_PASSWORD), PASSWORD);
        if (twice) gui::TypeText(GetDlgItem(dialog, IDC_PASSWORD_CONFIRM), PASSWORD);
        gui::Click(dialog, IDOK);
        return gui::WaitGone(dialog);
    }

    // Closes every message box until the status shows `closing`; returns the messages seen.
    Lines RunToEnd(const std::string& closing) const {
        Lines messages;
        gui::WaitFor(
            [&] {
                HWND box = gui::FindOtherDialog(Pid(), {m_main});
                if (box != nullptr) {
                    for (const std::string& text : gui::StaticTexts(box))
                        if (!text.empty()) messages.push_back(text);
                    gui::Click(box, IDOK);
                    gui::WaitGone(box);
                }
                return Status() == closing;
            },
            120000);
        return messages;
    }

private:
    static HWND FileNameField(HWND picker) {
        HWND combo = GetDlgItem(picker, FILE_NAME_COMBO);
        if (combo != nullptr) {
            HWND edit = FindWindowExA(combo, nullptr, "Edit", nullptr);
            return edit != nullptr ? edit : combo;
        }
        return GetDlgItem(picker, FILE_NAME_EDIT);
    }

    std::string m_exe;
    PROCESS_INFORMATION m_process = {};
    HWND m_main = nullptr;
};

class CHeldFile {
public:
    explicit CHeldFile(const std::string& path, DWORD share = FILE_SHARE_READ)
        : m_handle(CreateFileA(path.c_str(), GENERIC_READ | GENERIC_WRITE, share, nullptr, OPEN_EXISTING,
                               FILE_ATTRIBUTE_NORMAL, nullptr)) {}
    ~CHeldFile() {
        if (m_handle != INVALID_HANDLE_VALUE) CloseHandle(m_handle);
    }
    CHeldFile(const CHeldFile&) = delete;
    CHeldFile& operator=(const CHeldFile&) = delete;
    bool IsHeld() const { return m_handle != INVALID_HANDLE_VALUE; }

private:
    HANDLE m_handle;
};

void Patch(const std::string& path, int64_t offset, const Bytes& bytes) {
    Bytes whole = ReadBytes(path);
    std::copy(bytes.begin(), bytes.end(), whole.begin() + offset);
    WriteBytes(path, whole);
}

// Seals files the way the program does, in this process.
class CSealer {
public:
    CSealer() : m_run(m_program.Path()) {}
    void Encrypt(const std::string& path, const std::string& password) {
        m_run.jobs.EncryptOneFile(path, password);
        EXPECT_EQ(path + SUFFIX_ENCRYPTED, m_run.view.Lines(LIST_SUCCESS).back());
    }

private:
    ScratchDir m_program;
    CRecordedJobs m_run;
};

TEST(ProgramFailures, EveryKindOfFailureInOneBatchGivesOneLinePerFile) {
    ScratchDir home;
    ScratchDir files;
    const auto in = [&](const char* name) { return files.File(name); };
    CSealer sealer;

    // Encryption batch.
    WriteBytes(in("empty.txt"), Bytes());
    WriteText(in("log.txt"), "2026-12-22 04:30:00 started\r\n");
    WriteBytes(in("held.txt"), TextBytes(3000, 1));
    WriteBytes(in("packed.bin"), RandomBytes(static_cast<size_t>(LARGE_FILE_SIZE), 2));
    WriteBytes(in("good.txt"), TextBytes(9000, 3));
    WriteBytes(in("readonly.txt"), TextBytes(4000, 4));
    SetFileAttributesA(in("readonly.txt").c_str(), FILE_ATTRIBUTE_READONLY);
    const Lines encryptNames = {"empty.txt", "log.txt", "held.txt", "packed.bin", "good.txt", "readonly.txt"};
    std::vector<Bytes> before;
    for (const std::string& name : encryptNames) before.push_back(ReadBytes(files.File(name)));

    CProgram program(home);
    ASSERT_TRUE(program.Ready());
    {
        CHeldFile held(in("held.txt"));
        ASSERT_TRUE(held.IsHeld());
        program.Press(IDC_ENCRYPT_FILES);
        ASSERT_TRUE(program.PickFiles(files.Path(), encryptNames));
        ASSERT_TRUE(program.TypePassword(true));
        EXPECT_EQ(Lines{MSG_HEAD_TOO_LARGE}, program.RunToEnd(CLOSING_TEXT_ENCRYPT));
    }
    EXPECT_EQ(Sorted({in("good.txt") + SUFFIX_ENCRYPTED, in("readonly.txt") + SUFFIX_ENCRYPTED}),
              Sorted(program.Successes()));
    EXPECT_EQ(Sorted({in("empty.txt") + SUFFIX_EMPTY_FILE, in("log.txt") + SUFFIX_ALREADY_ENCRYPTED,
                      in("held.txt") + SUFFIX_NOT_WRITABLE, in("packed.bin") + SUFFIX_ENCRYPT_FAILED}),
              Sorted(program.Failures()));
    for (size_t i = 0; i < 4; ++i) EXPECT_EQ(before[i], ReadBytes(files.File(encryptNames[i]))) << encryptNames[i];
    gui::SavePng(gui::Capture(program.Main()), "program-failures-encryption");

    // Decryption batch.
    WriteBytes(in("wrong.txt"), TextBytes(2000, 5));
    sealer.Encrypt(in("wrong.txt"), "another");
    WriteBytes(in("ro-sealed.txt"), TextBytes(2000, 6));
    sealer.Encrypt(in("ro-sealed.txt"), PASSWORD);
    SetFileAttributesA(in("ro-sealed.txt").c_str(), FILE_ATTRIBUTE_READONLY);
    WriteBytes(in("damaged.txt"), TextBytes(2000, 7));
    sealer.Encrypt(in("damaged.txt"), PASSWORD);
    const int64_t damagedAt = static_cast<int64_t>(ReadBytes(in("damaged.txt")).size()) - TAG_LENGTH - 1;
    Patch(in("damaged.txt"), damagedAt, Bytes{0x5A});
    WriteBytes(in("held-sealed.txt"), TextBytes(2000, 8));
    sealer.Encrypt(in("held-sealed.txt"), PASSWORD);
    WriteBytes(in("large-wrong.dat"), TextBytes(static_cast<size_t>(LARGE_FILE_SIZE), 9));
    sealer.Encrypt(in("large-wrong.dat"), "another");
    WriteBytes(in("zero-length.dat"), TextBytes(static_cast<size_t>(LARGE_FILE_SIZE), 10));
    sealer.Encrypt(in("zero-length.dat"), PASSWORD);
    Patch(in("zero-length.dat"), HEAD_LENGTH_OFFSET, Bytes{0, 0, 0, 0});
    WriteText(in("plain.txt"), "plain text");

    const Lines decryptNames = {"good.txt",    "wrong.txt",       "plain.txt",       "ro-sealed.txt",
                                "damaged.txt", "held-sealed.txt", "large-wrong.dat", "zero-length.dat"};
    before.clear();
    for (const std::string& name : decryptNames) before.push_back(ReadBytes(files.File(name)));
    {
        CHeldFile held(in("held-sealed.txt"));
        ASSERT_TRUE(held.IsHeld());
        program.Press(IDC_DECRYPT_FILES);
        ASSERT_TRUE(program.PickFiles(files.Path(), decryptNames));
        ASSERT_TRUE(program.TypePassword(false));
        EXPECT_EQ(Lines{}, program.RunToEnd(CLOSING_TEXT_DECRYPT));
    }
    EXPECT_EQ(Sorted({in("good.txt") + SUFFIX_DECRYPTED, in("plain.txt") + SUFFIX_NOT_ENCRYPTED}),
              Sorted(program.Successes()));
    EXPECT_EQ(Sorted({in("wrong.txt") + SUFFIX_CONTAINER_WRONG_PASSWORD, in("ro-sealed.txt") + SUFFIX_NOT_WRITABLE,
                      in("damaged.txt") + SUFFIX_RESULT_TEXT + CCryptJobs::SealResultText(FC_MALFORMED, true),
                      in("held-sealed.txt") + SUFFIX_NOT_WRITABLE, in("large-wrong.dat") + SUFFIX_HEAD_WRONG_PASSWORD,
                      in("zero-length.dat") + SUFFIX_HEAD_DECRYPT_FAILED}),
              Sorted(program.Failures()));
    EXPECT_EQ(TextBytes(9000, 3), ReadBytes(in("good.txt")));
    for (size_t i = 1; i < decryptNames.size(); ++i)
        EXPECT_EQ(before[i], ReadBytes(files.File(decryptNames[i]))) << decryptNames[i];
    gui::SavePng(gui::Capture(program.Main()), "program-failures-decryption");

    // A file nobody may even read stops an encryption batch at it, with the system's text.
    WriteBytes(in("locked.txt"), TextBytes(1000, 11));
    WriteBytes(in("after.txt"), TextBytes(1000, 12));
    {
        CHeldFile held(in("locked.txt"), 0);
        ASSERT_TRUE(held.IsHeld());
        program.Press(IDC_ENCRYPT_FILES);
        ASSERT_TRUE(program.PickFiles(files.Path(), {"locked.txt", "after.txt"}));
        ASSERT_TRUE(program.TypePassword(true));
        HWND box = gui::WaitForOtherDialog(program.Pid(), {program.Main()});
        ASSERT_NE(nullptr, box);
        const Lines texts = gui::StaticTexts(box);
        EXPECT_TRUE(std::any_of(texts.begin(), texts.end(), [](const std::string& t) { return !t.empty(); }));
        gui::SavePng(gui::Capture(GetDesktopWindow()), "program-failures-stopped-batch");
        gui::Click(box, IDOK);
        ASSERT_TRUE(gui::WaitGone(box));
    }
    Sleep(500);
    EXPECT_EQ(Lines{}, program.Successes());
    EXPECT_EQ(Lines{}, program.Failures());
    EXPECT_EQ(CLOSING_TEXT_DECRYPT, program.Status()) << "a stopped batch keeps the last status";
    EXPECT_EQ(TextBytes(1000, 12), ReadBytes(in("after.txt"))) << "the rest of a stopped batch is skipped";

    EXPECT_TRUE(program.Running());
    Lines leftInHome = home.Names();
    EXPECT_EQ(Lines{"Ostrilan.exe"}, leftInHome) << "left in the program's folder";
    SetFileAttributesA(in("ro-sealed.txt").c_str(), FILE_ATTRIBUTE_NORMAL);
}

}  // namespace
