// Starts Ostrilan.exe and drives it from outside as a user would: picks files in the open
// dialog, types the password, reads the lists and the status line, saves the logs, picks a
// folder in the browser and cancels a password dialog.
#include <gtest/gtest.h>

#include <windows.h>

#include <algorithm>
#include <string>
#include <vector>

#include "jobs/crypt_jobs.h"
#include "platform/wide_win.h"
#include "res/resource.h"
#include "tests/gui/desktop_program.h"
#include "tests/gui/gui_driver.h"
#include "tests/support/name_tree.h"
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

bool WaitForStatus(const CDesktopProgram& program, const std::string& text) {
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
        if (line.size() > suffix.size() && line.compare(line.size() - suffix.size(), suffix.size(), suffix) == 0)
            found.push_back(line);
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
    ASSERT_TRUE(WaitForStatus(program, "加密完成"));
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
    ASSERT_TRUE(WaitForStatus(program, "解密完成"));
    EXPECT_EQ(Ending(program.Successes(), SUFFIX_DECRYPTED), WithSuffix(picked, SUFFIX_DECRYPTED));
    Sleep(200);
    EXPECT_TRUE(gui::SavePng(gui::Capture(program.Main()), "names-after-picked-decryption"));

    program.Press(IDC_DECRYPT_FOLDER);
    ASSERT_TRUE(program.PickFolder(root));
    ASSERT_TRUE(program.EnterPassword(password, false));
    ASSERT_TRUE(WaitForStatus(program, "解密完成"));
    std::vector<std::string> rest;
    for (const std::string& path : all)
        if (std::find(picked.begin(), picked.end(), path) == picked.end()) rest.push_back(path);
    EXPECT_EQ(Ending(program.Successes(), SUFFIX_DECRYPTED), WithSuffix(rest, SUFFIX_DECRYPTED));
    EXPECT_EQ(Ending(program.Successes(), SUFFIX_NOT_ENCRYPTED), WithSuffix(picked, SUFFIX_NOT_ENCRYPTED));
    EXPECT_EQ(program.Failures(), Lines());
    tree.ExpectUnchanged();
}

}  // namespace
