// Starts Ostrilan.exe and drives it from outside as a user would: picks files in the open
// dialog, types the password, reads the lists and the status line, saves the logs, picks a
// folder in the browser and cancels a password dialog.
#include <gtest/gtest.h>

#include <windows.h>

#include <shlobj.h>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "jobs/crypt_jobs.h"
#include "platform/fs.h"
#include "platform/wide_win.h"
#include "res/resource.h"
#include "tests/gui/batch_checks.h"
#include "tests/gui/desktop_program.h"
#include "tests/gui/gui_driver.h"
#include "tests/support/name_tree.h"
#include "tests/support/progress_wait.h"
#include "tests/support/test_files.h"
#include "tests/support/wine_path.h"

namespace {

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

TEST(Program, EncryptSaveLogsDecryptFolderAndCancel) {
    ScratchDir work;
    const std::string statusLog = work.File("status.log");
    ScratchDir files;
    const Bytes alpha = TextBytes(5000, 1);
    const Bytes beta = RandomBytes(70000, 2);
    WriteBytes(files.File("a.txt"), alpha);
    WriteBytes(files.File("b.txt"), beta);
    const std::string password = "Ost7pass";

    // The status hook writes to the file named in the environment it inherits.
    SetEnvironmentVariableW(L"OSTRILAN_STATUS_LOG", platform::ToWide(statusLog).c_str());
    CDesktopProgram program(WindowsPath(OSTRILAN_EXE), files.Path(), WindowsPath(OSTRILAN_STATUS_HOOK));
    ASSERT_TRUE(program.Ready()) << program.Problem();

    // Encrypt the two files picked in one open dialog.
    program.Press(IDC_ENCRYPT_FILES);
    ASSERT_TRUE(program.PickName("\"a.txt\" \"b.txt\"", files.Path()));
    HWND passwordDialog = program.TypePassword(password, true);
    ASSERT_NE(passwordDialog, nullptr);
    gui::Click(passwordDialog, IDOK);
    ASSERT_TRUE(program.WaitForBatchEnd("加密完成"));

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
    EXPECT_TRUE(gui::SavePng(gui::Capture(program.Main()), "main-window-after-encryption"));

    // Save both lists.
    program.Press(IDC_SAVE_LOG);
    ASSERT_TRUE(program.PickName(work.File("result.txt")));
    ASSERT_TRUE(gui::WaitFor([&] { return platform::FileExists(work.File("result.txt_Fail")); }));
    Sleep(200);
    EXPECT_EQ(ReadText(work.File("result.txt_Suc")), CrLfLines(encrypted));
    EXPECT_EQ(ReadText(work.File("result.txt_Fail")), "");
    // A name without an extension gets the first three letters of the default one.
    program.Press(IDC_SAVE_LOG);
    ASSERT_TRUE(program.PickName(work.File("result")));
    EXPECT_TRUE(gui::WaitFor([&] { return platform::FileExists(work.File("result.All_Fail")); }));
    Sleep(200);
    EXPECT_EQ(ReadText(work.File("result.All_Suc")), CrLfLines(encrypted));

    // Decrypt the folder.
    program.Press(IDC_DECRYPT_FOLDER);
    ASSERT_TRUE(program.PickFolder(files.Path()));
    passwordDialog = program.TypePassword(password, false);
    ASSERT_NE(passwordDialog, nullptr);
    gui::Click(passwordDialog, IDOK);
    ASSERT_TRUE(program.WaitForBatchEnd("解密完成"));

    const std::string folder = files.Path() + "\\";
    Lines decrypted = program.Successes();
    std::sort(decrypted.begin(), decrypted.end());
    EXPECT_EQ(decrypted, (Lines{folder + "a.txt -- 解密成功!", folder + "b.txt -- 解密成功!"}));
    EXPECT_EQ(program.Failures(), Lines());
    EXPECT_EQ(ReadBytes(files.File("a.txt")), alpha);
    EXPECT_EQ(ReadBytes(files.File("b.txt")), beta);
    EXPECT_GE(program.SuccessExtent(), extentAfterEncryption) << "emptying a list never narrows its range";
    Sleep(200);
    EXPECT_TRUE(gui::SavePng(gui::Capture(program.Main()), "main-window-after-decryption"));

    // Pick a file, then cancel the password: the last batch's lines and status stay.
    const Lines successesBefore = program.Successes();
    program.Press(IDC_ENCRYPT_FILES);
    // The save dialog moved the program's current folder: the name goes with its folder.
    ASSERT_TRUE(program.PickName(files.File("a.txt")));
    passwordDialog = program.TypePassword(password, true);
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

// The lines of a list that end in suffix, sorted.
Lines Ending(const Lines& lines, const std::string& suffix) {
    Lines found;
    for (const std::string& line : lines) {
        if (EndsWith(line, suffix)) found.push_back(line);
    }
    std::sort(found.begin(), found.end());
    return found;
}

Lines WithSuffix(const std::vector<std::string>& paths, const std::string& suffix) {
    Lines lines;
    for (const std::string& path : paths) lines.push_back(path + suffix);
    std::sort(lines.begin(), lines.end());
    return lines;
}

// A folder of more than ten files asks once before its batch starts: 是.
void AcceptManyFiles(const CDesktopProgram& program) {
    HWND question = program.WaitForDialog();
    ASSERT_NE(question, nullptr);
    gui::Click(question, IDYES);
    ASSERT_TRUE(gui::WaitGone(question));
}

// Every kind of name and depth through the folder batch and the open dialog: the lists hold
// the true names, the log holds them in code page 936, and every file comes back as it was.
TEST(Program, EveryNameThroughTheFolderBatchAndThePicker) {
    ScratchDir work;
    ScratchDir files;
    const std::string root = files.MakeFolder("名字 😀 €");
    const CNameTree tree(root, false);
    std::vector<std::string> all;
    for (const NameTreeFile& file : tree.Files()) all.push_back(file.path);
    const std::string password = "Ost7pass";
    CDesktopProgram program(WindowsPath(OSTRILAN_EXE), root);
    ASSERT_TRUE(program.Ready()) << program.Problem();

    program.Press(IDC_ENCRYPT_FOLDER);
    ASSERT_TRUE(program.PickFolder(root));
    ASSERT_TRUE(program.EnterPassword(password, true));
    ASSERT_NO_FATAL_FAILURE(AcceptManyFiles(program));
    ASSERT_TRUE(program.WaitForBatchEnd("加密完成"));
    const Lines encrypted = program.Successes();
    EXPECT_EQ(Ending(encrypted, SUFFIX_ENCRYPTED), WithSuffix(all, SUFFIX_ENCRYPTED));
    EXPECT_EQ(program.Failures(), Lines());
    Sleep(200);
    EXPECT_TRUE(gui::SavePng(gui::Capture(program.Main()), "names-after-folder-encryption"));

    program.Press(IDC_SAVE_LOG);
    const std::string log = work.File("日志 😀 €.txt");
    ASSERT_TRUE(program.PickName(log));
    ASSERT_TRUE(gui::WaitFor([&] { return platform::FileExists(log + "_Fail"); }));
    Sleep(200);
    std::string saved;
    for (const std::string& line : encrypted) saved += InCodePage936(line) + "\r\n";
    EXPECT_TRUE(ReadText(log + "_Suc") == saved) << "the log is not the lines in code page 936";

    program.Press(IDC_DECRYPT_FILES);
    // Wine's dialog takes no typed path past 259 characters: the long ones go by the folder batch.
    std::vector<std::string> picked;
    Lines names;
    for (const std::string& name : tree.TopFileNames()) {
        if (Utf16Length(platform::JoinPath(root, name)) >= MAX_PATH) continue;
        names.push_back(name);
        picked.push_back(platform::JoinPath(root, name));
    }
    ASSERT_GE(names.size(), 7u);
    ASSERT_TRUE(program.PickFiles(root, names));
    ASSERT_TRUE(program.EnterPassword(password, false));
    ASSERT_TRUE(program.WaitForBatchEnd("解密完成"));
    EXPECT_EQ(Ending(program.Successes(), SUFFIX_DECRYPTED), WithSuffix(picked, SUFFIX_DECRYPTED));
    Sleep(200);
    EXPECT_TRUE(gui::SavePng(gui::Capture(program.Main()), "names-after-picked-decryption"));

    program.Press(IDC_DECRYPT_FOLDER);
    ASSERT_TRUE(program.PickFolder(root));
    ASSERT_TRUE(program.EnterPassword(password, false));
    ASSERT_NO_FATAL_FAILURE(AcceptManyFiles(program));
    ASSERT_TRUE(program.WaitForBatchEnd("解密完成"));
    std::vector<std::string> rest;
    for (const std::string& path : all)
        if (std::find(picked.begin(), picked.end(), path) == picked.end()) rest.push_back(path);
    EXPECT_EQ(Ending(program.Successes(), SUFFIX_DECRYPTED), WithSuffix(rest, SUFFIX_DECRYPTED));
    EXPECT_EQ(Ending(program.Successes(), SUFFIX_NOT_ENCRYPTED), WithSuffix(picked, SUFFIX_NOT_ENCRYPTED));
    EXPECT_EQ(program.Failures(), Lines());
    tree.ExpectUnchanged();
}

// A folder of many small files, each with content of its own; the originals are kept.
struct SmallFiles {
    std::vector<std::pair<std::string, Bytes>> files;

    SmallFiles(const ScratchDir& dir, int count) {
        const std::string sub = dir.MakeFolder("sub");
        for (int i = 0; i < count; ++i) {
            char name[32];
            std::snprintf(name, sizeof(name), "f%05d.txt", i);
            const std::string path = i % 10 == 0 ? platform::JoinPath(sub, name) : dir.File(name);
            files.emplace_back(path, TextBytes(40 + i % 64, static_cast<unsigned>(i)));
            WriteBytes(path, files.back().second);
        }
    }
    int Changed() const {
        int changed = 0;
        for (const auto& [path, original] : files) changed += ReadBytes(path) != original ? 1 : 0;
        return changed;
    }
};

bool Enabled(HWND main, int id) { return IsWindowEnabled(GetDlgItem(main, id)) != FALSE; }

// Asks the window every 10 ms until done(), as long as the bar moves: the slowest answer in ms.
DWORD SlowestAnswerUntil(const CDesktopProgram& program, int files, const std::function<bool()>& done) {
    DWORD slowest = 0;
    CProgressWait wait("files on the bar", files, BATCH_STALL_LIMIT, CProgressWait::Millis(10));
    const bool ended = wait.Until(
        [&] {
            if (done()) return true;
            const DWORD asked = GetTickCount();
            DWORD_PTR ignored = 0;
            const bool answered =
                SendMessageTimeoutW(program.Main(), WM_NULL, 0, 0, SMTO_NORMAL, 1000, &ignored) != 0;
            slowest = std::max(slowest, answered ? GetTickCount() - asked : 1000);
            return false;
        },
        [&] { return program.BarPosition(); });
    std::printf("%s\n", wait.Report().c_str());
    // In the test report too, where a run's pace can be compared with earlier ones.
    testing::Test::RecordProperty("pace", wait.Report());
    EXPECT_TRUE(ended) << "stalled: " << wait.Report() << ", status \"" << program.Status() << "\"";
    return slowest;
}

const char BATCH_PASSWORD[] = "Ost7pass";

void StartFolderBatch(const CDesktopProgram& program, int button, const std::string& folder) {
    program.Press(button);
    ASSERT_TRUE(program.PickFolder(folder));
    ASSERT_TRUE(program.EnterPassword(BATCH_PASSWORD, button == IDC_ENCRYPT_FOLDER));
    AcceptManyFiles(program);
}

TEST(ProgramBatch, ThousandsOfFilesKeepTheWindowAnsweringAndTheBarCounts) {
    ScratchDir dir;
    const int count = 3000;
    SmallFiles files(dir, count);
    CDesktopProgram program(WindowsPath(OSTRILAN_EXE), dir.Path());
    ASSERT_TRUE(program.Ready()) << program.Problem();
    HWND main = program.Main();
    EXPECT_FALSE(Enabled(main, IDC_STOP_BATCH));

    StartFolderBatch(program, IDC_ENCRYPT_FOLDER, dir.Path());
    bool sawRunning = false, shot = false;
    const DWORD slowest = SlowestAnswerUntil(program, count, [&] {
        if (program.Status() == "加密完成" && !program.BatchRunning()) return true;
        if (program.BarPosition() > 0 && !sawRunning) {
            sawRunning = true;
            // While it runs: the batch buttons and the log are off, 停止 is on.
            for (int id : {IDC_ENCRYPT_FOLDER, IDC_ENCRYPT_FILES, IDC_DECRYPT_FILES, IDC_DECRYPT_FOLDER, IDC_SAVE_LOG})
                EXPECT_FALSE(Enabled(main, id)) << id;
            EXPECT_TRUE(Enabled(main, IDC_STOP_BATCH));
        }
        if (program.BarPosition() > count / 3 && !shot)
            shot = gui::SavePng(gui::Capture(main), "main-window-during-batch");
        return false;
    });
    std::printf("slowest answer of the window during %d files: %lu ms\n", count, static_cast<unsigned long>(slowest));
    EXPECT_LT(slowest, 100u);
    EXPECT_TRUE(sawRunning);
    ASSERT_EQ(program.Status(), "加密完成");
    EXPECT_EQ(program.BarRange(), count);
    EXPECT_EQ(program.BarPosition(), count);
    const Lines successes = program.Successes();
    EXPECT_EQ(CountEnding(successes, SUFFIX_ENCRYPTED), count);
    EXPECT_EQ(successes.size(), static_cast<size_t>(count + 1)) << "and the folder line of sub";
    EXPECT_EQ(files.Changed(), count);
    for (int id : {IDC_ENCRYPT_FOLDER, IDC_ENCRYPT_FILES, IDC_DECRYPT_FILES, IDC_DECRYPT_FOLDER, IDC_SAVE_LOG})
        EXPECT_TRUE(Enabled(main, id)) << id;
    EXPECT_FALSE(Enabled(main, IDC_STOP_BATCH));
}

// A long file takes the bar over in thousandths of its bytes while it is sealed, and the
// bar goes back to counting files when it is done.
TEST(ProgramBatch, ALongSealShowsItsBytesOnTheBar) {
    ScratchDir dir;
    const int64_t length = 28 * 1024 * 1024;
    WriteBytes(dir.File("long.bin"), RandomBytes(static_cast<size_t>(length), 11));
    CDesktopProgram program(WindowsPath(OSTRILAN_EXE), dir.Path());
    ASSERT_TRUE(program.Ready()) << program.Problem();

    // One file: no question before the batch.
    program.Press(IDC_ENCRYPT_FOLDER);
    ASSERT_TRUE(program.PickFolder(dir.Path()));
    ASSERT_TRUE(program.EnterPassword(BATCH_PASSWORD, true));
    // Asked as fast as the window answers: the seal may take a fraction of a second.
    std::vector<int> midway;
    CProgressWait wait("thousandths on the bar", 1000, BATCH_STALL_LIMIT, CProgressWait::Millis(0));
    EXPECT_TRUE(wait.Until(
        [&] {
            const int pos = program.BarPosition();
            if (program.BarRange() == 1000 && pos > 0 && pos < 1000) midway.push_back(pos);
            return program.Status() == "加密完成" && !program.BatchRunning();
        },
        [&] { return program.BarPosition(); }))
        << "stalled: " << wait.Report() << ", status \"" << program.Status() << "\"";
    std::printf("bar positions seen in thousandths during the seal: %zu\n", midway.size());
    ASSERT_EQ(program.Status(), "加密完成");
    ASSERT_FALSE(midway.empty()) << "the bar never showed the file's bytes";
    EXPECT_TRUE(std::is_sorted(midway.begin(), midway.end()));
    EXPECT_EQ(program.BarRange(), 1);
    EXPECT_EQ(program.BarPosition(), 1);
    EXPECT_EQ(CountEnding(program.Successes(), SUFFIX_ENCRYPTED), 1);
}

// 停止 and closing both end a batch between two files: every file is then either as it was
// or completely sealed, which decrypting the folder shows byte for byte.
TEST(ProgramBatch, StopAndCloseLeaveEveryFileWholeOrUntouched) {
    ScratchDir dir;
    const int count = 1500;
    SmallFiles files(dir, count);
    {
        CDesktopProgram program(WindowsPath(OSTRILAN_EXE), dir.Path());
        ASSERT_TRUE(program.Ready()) << program.Problem();
        HWND main = program.Main();
        StartFolderBatch(program, IDC_ENCRYPT_FOLDER, dir.Path());
        ASSERT_TRUE(WaitOnProgress("files on the bar", 50, [&] { return program.BarPosition() >= 50; },
                                   [&] { return program.BarPosition(); }));
        gui::Click(main, IDC_STOP_BATCH);
        ASSERT_TRUE(program.WaitForBatchEnd("已停止"));
        const int done = program.BarPosition();
        EXPECT_LT(done, count) << "stopped before the end";
        const Lines successes = program.Successes();
        EXPECT_EQ(CountEnding(successes, SUFFIX_ENCRYPTED), files.Changed()) << "the lines say what happened";
        EXPECT_EQ(files.Changed(), done);
        EXPECT_TRUE(Enabled(main, IDC_ENCRYPT_FOLDER));
        EXPECT_FALSE(Enabled(main, IDC_STOP_BATCH));

        // Again, and close the window meanwhile: it asks, and ends after the current file.
        StartFolderBatch(program, IDC_ENCRYPT_FOLDER, dir.Path());
        ASSERT_TRUE(WaitOnProgress("files on the bar", done + 50, [&] { return program.BarPosition() >= done + 50; },
                                   [&] { return program.BarPosition(); }));
        gui::Click(main, IDCANCEL);
        HWND question = program.WaitForDialog();
        ASSERT_NE(question, nullptr);
        Lines texts;
        for (const std::string& text : gui::StaticTexts(question))
            if (!text.empty()) texts.push_back(text);
        EXPECT_EQ(texts, Lines{"正在处理文件，是否在当前文件完成后停止并退出？"});
        gui::Click(question, IDYES);
        EXPECT_TRUE(gui::WaitFor([&] { return program.Exited(); }, 30000));
    }
    const int sealed = files.Changed();
    EXPECT_GT(sealed, 100);
    EXPECT_LT(sealed, count);

    CDesktopProgram program(WindowsPath(OSTRILAN_EXE), dir.Path());
    ASSERT_TRUE(program.Ready()) << program.Problem();
    StartFolderBatch(program, IDC_DECRYPT_FOLDER, dir.Path());
    ASSERT_TRUE(program.WaitForBatchEnd("解密完成", count));
    EXPECT_EQ(CountEnding(program.Successes(), SUFFIX_DECRYPTED), sealed);
    EXPECT_EQ(program.Failures(), Lines());
    EXPECT_EQ(files.Changed(), 0) << "a file is back byte for byte";
}

// The Windows folder and the program's own folder are never a batch: a message, then
// nothing more (no password is asked, the status stays).
TEST(ProgramBatch, SystemAndProgramFoldersAreRefused) {
    ScratchDir dir;
    CDesktopProgram program(WindowsPath(OSTRILAN_EXE), dir.Path());
    ASSERT_TRUE(program.Ready()) << program.Problem();
    char windows[MAX_PATH] = {};
    GetWindowsDirectoryA(windows, MAX_PATH);
    const std::string exe = WindowsPath(OSTRILAN_EXE);
    for (const std::string& folder : {std::string(windows), exe.substr(0, exe.find_last_of('\\'))}) {
        program.Press(IDC_ENCRYPT_FOLDER);
        ASSERT_TRUE(program.PickFolder(folder));
        HWND box = program.WaitForDialog();
        ASSERT_NE(box, nullptr) << folder;
        Lines texts;
        for (const std::string& text : gui::StaticTexts(box))
            if (!text.empty()) texts.push_back(text);
        EXPECT_EQ(texts, Lines{"不能处理系统目录、本程序所在的目录或本程序的数据目录：" + folder});
        gui::Click(box, IDOK);
        ASSERT_TRUE(gui::WaitGone(box));
        program.Settle();
        EXPECT_EQ(gui::FindTopWindow(program.Pid(), "请输入密码"), nullptr) << folder;
        EXPECT_EQ(program.Status(), "");
        EXPECT_FALSE(program.BatchRunning());
    }
}

Lines BoxTexts(HWND box) {
    Lines texts;
    for (const std::string& text : gui::StaticTexts(box))
        if (!text.empty()) texts.push_back(text);
    return texts;
}

// A folder of more than ten files asks once, with their count and size: 是 runs the batch,
// 否 leaves the files, the lists and the status as they were. Ten files do not ask.
TEST(ProgramBatch, ManyFilesAskFirstAndNoLeavesEverythingAsItWas) {
    ScratchDir ten;
    SmallFiles tenFiles(ten, 10);
    ScratchDir dir;
    SmallFiles files(dir, 11);
    const Bytes big = RandomBytes(1536 * 1024, 3);
    WriteBytes(dir.File("big.bin"), big);
    CDesktopProgram program(WindowsPath(OSTRILAN_EXE), dir.Path());
    ASSERT_TRUE(program.Ready()) << program.Problem();

    program.Press(IDC_DECRYPT_FOLDER);
    ASSERT_TRUE(program.PickFolder(ten.Path()));
    ASSERT_TRUE(program.EnterPassword(BATCH_PASSWORD, false));
    ASSERT_TRUE(program.WaitForBatchEnd("解密完成")) << "ten files run without a question";
    EXPECT_EQ(CountEnding(program.Successes(), SUFFIX_NOT_ENCRYPTED), 10);

    program.Press(IDC_DECRYPT_FOLDER);
    ASSERT_TRUE(program.PickFolder(dir.Path()));
    ASSERT_TRUE(program.EnterPassword(BATCH_PASSWORD, false));
    HWND box = program.WaitForDialog();
    ASSERT_NE(box, nullptr);
    EXPECT_EQ(BoxTexts(box), Lines{"将解密 12 个文件（1.5 MB），是否继续？"});
    gui::Click(box, IDYES);
    ASSERT_TRUE(program.WaitForBatchEnd("解密完成"));
    const Lines successes = program.Successes(), failures = program.Failures();
    EXPECT_EQ(CountEnding(successes, SUFFIX_NOT_ENCRYPTED), 12);

    program.Press(IDC_ENCRYPT_FOLDER);
    ASSERT_TRUE(program.PickFolder(dir.Path()));
    ASSERT_TRUE(program.EnterPassword(BATCH_PASSWORD, true));
    box = program.WaitForDialog();
    ASSERT_NE(box, nullptr);
    EXPECT_EQ(BoxTexts(box), Lines{"将加密 12 个文件（1.5 MB），是否继续？"});
    Sleep(200);
    EXPECT_TRUE(gui::SavePng(gui::Capture(box), "confirm-many-files"));
    gui::Click(box, IDNO);
    ASSERT_TRUE(gui::WaitGone(box));
    program.Settle();
    ASSERT_TRUE(gui::WaitFor([&] { return !program.BatchRunning(); }));
    EXPECT_EQ(program.Status(), "解密完成");
    EXPECT_EQ(program.Successes(), successes);
    EXPECT_EQ(program.Failures(), failures);
    EXPECT_EQ(files.Changed(), 0);
    EXPECT_EQ(ReadBytes(dir.File("big.bin")), big);
    EXPECT_EQ(gui::FindOtherDialog(program.Pid(), {program.Main()}), nullptr);
}

// /encrypt PATH..., /decrypt PATH... and a bare PATH... (which asks which first) each run one
// batch over the paths named, relative ones taken in the folder the program starts in.
TEST(Program, CommandLineFormsRunTheirBatches) {
    ScratchDir dir;
    const NamedPathsTree tree(dir);
    const std::string exe = WindowsPath(OSTRILAN_EXE);
    {
        CDesktopProgram program(exe, dir.Path(), "", "/encrypt a.txt sub");
        ASSERT_TRUE(program.Ready()) << program.Problem();
        ASSERT_TRUE(program.EnterPassword(BATCH_PASSWORD, true));
        ASSERT_TRUE(program.WaitForBatchEnd("加密完成"));
        EXPECT_EQ(CountEnding(program.Successes(), SUFFIX_ENCRYPTED), 2);
        EXPECT_NE(ReadBytes(tree.a), tree.alpha);
        EXPECT_NE(ReadBytes(tree.b), tree.beta);
        EXPECT_EQ(ReadBytes(tree.c), tree.gamma);
    }
    {
        CDesktopProgram program(exe, dir.Path(), "", "/DECRYPT \"" + tree.a + "\" \"" + tree.sub + "\"");
        ASSERT_TRUE(program.Ready()) << program.Problem();
        ASSERT_TRUE(program.EnterPassword(BATCH_PASSWORD, false));
        ASSERT_TRUE(program.WaitForBatchEnd("解密完成"));
        EXPECT_EQ(CountEnding(program.Successes(), SUFFIX_DECRYPTED), 2);
        EXPECT_EQ(ReadBytes(tree.a), tree.alpha);
        EXPECT_EQ(ReadBytes(tree.b), tree.beta);
    }
    {
        CDesktopProgram program(exe, dir.Path(), "", "\"" + tree.c + "\"");
        ASSERT_TRUE(program.Ready()) << program.Problem();
        HWND choice = gui::WaitForTopWindow(program.Pid(), "选择操作");
        ASSERT_NE(choice, nullptr);
        EXPECT_EQ(gui::FindTopWindow(program.Pid(), "请输入密码"), nullptr) << "the choice comes first";
        gui::Click(choice, IDC_CHOOSE_ENCRYPT);
        ASSERT_TRUE(program.EnterPassword(BATCH_PASSWORD, true));
        ASSERT_TRUE(program.WaitForBatchEnd("加密完成"));
        EXPECT_EQ(program.Successes(), Lines{tree.c + " -- 加密成功"});
        EXPECT_NE(ReadBytes(tree.c), tree.gamma);
        EXPECT_EQ(ReadBytes(tree.a), tree.alpha);
    }
}

std::wstring ShortcutTarget(const std::wstring& link) {
    wchar_t target[MAX_PATH] = {};
    if (FAILED(CoInitialize(nullptr))) return std::wstring();
    IShellLinkW* shortcut = nullptr;
    IPersistFile* file = nullptr;
    if (SUCCEEDED(CoCreateInstance(CLSID_ShellLink, nullptr, CLSCTX_INPROC_SERVER, IID_IShellLinkW,
                                   reinterpret_cast<void**>(&shortcut))) &&
        SUCCEEDED(shortcut->QueryInterface(IID_IPersistFile, reinterpret_cast<void**>(&file))) &&
        SUCCEEDED(file->Load(link.c_str(), STGM_READ)))
        shortcut->GetPath(target, MAX_PATH, nullptr, SLGP_RAWPATH);
    if (file != nullptr) file->Release();
    if (shortcut != nullptr) shortcut->Release();
    CoUninitialize();
    return target;
}

// The system menu's entry puts a shortcut to the program in the user's SendTo folder and
// takes it away again.
TEST(Program, SendToEntryAddsAndRemovesTheShortcut) {
    wchar_t folder[MAX_PATH] = {};
    ASSERT_TRUE(SUCCEEDED(SHGetFolderPathW(nullptr, CSIDL_SENDTO | CSIDL_FLAG_CREATE, nullptr, 0, folder)));
    const std::wstring link = std::wstring(folder) + L"\\大文件加密.lnk";
    const auto present = [&] { return GetFileAttributesW(link.c_str()) != INVALID_FILE_ATTRIBUTES; };
    ASSERT_FALSE(present()) << "a shortcut from an earlier run";
    ScratchDir dir;
    CDesktopProgram program(WindowsPath(OSTRILAN_EXE), dir.Path());
    ASSERT_TRUE(program.Ready()) << program.Problem();

    PostMessageW(program.Main(), WM_SYSCOMMAND, ID_SEND_TO, 0);
    ASSERT_TRUE(gui::WaitFor(present));
    EXPECT_EQ(platform::FromWide(ShortcutTarget(link)), WindowsPath(OSTRILAN_EXE));
    PostMessageW(program.Main(), WM_SYSCOMMAND, ID_SEND_TO, 0);
    EXPECT_TRUE(gui::WaitFor([&] { return !present(); }));
}

}  // namespace
