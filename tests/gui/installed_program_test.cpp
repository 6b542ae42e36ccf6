// The program as its installer leaves it: started with the very command line of Explorer's
// right-click entries, on a folder and a file of this test's own. The release test runs it in
// the Wine prefix where it installed the package; without an installed package there is
// nothing to test, so it is no ctest entry of the build.
#include <gtest/gtest.h>

#include <windows.h>

#include <string>
#include <vector>

#include "jobs/job_texts.h"
#include "platform/wide_win.h"
#include "tests/gui/batch_checks.h"
#include "tests/gui/desktop_program.h"
#include "tests/gui/gui_driver.h"
#include "tests/support/test_files.h"

namespace {

const char PASSWORD[] = "right-click";

// The command of a right-click entry under the user's own classes; empty when there is none.
std::string EntryCommand(const std::string& entry) {
    const std::wstring key = platform::ToWide("Software\\Classes\\" + entry + "\\command");
    DWORD size = 0;
    if (RegGetValueW(HKEY_CURRENT_USER, key.c_str(), nullptr, RRF_RT_REG_SZ, nullptr, nullptr, &size) != ERROR_SUCCESS)
        return std::string();
    std::wstring value(size / sizeof(wchar_t), L'\0');
    if (RegGetValueW(HKEY_CURRENT_USER, key.c_str(), nullptr, RRF_RT_REG_SZ, nullptr, &value[0], &size) != ERROR_SUCCESS)
        return std::string();
    value.resize(wcslen(value.c_str()));
    return platform::FromWide(value);
}

// What Explorer starts for one selected path: the quoted program, then its arguments with
// "%1" standing for the path.
struct StartLine {
    std::string exe;
    std::string arguments;
};

bool ExpandCommand(const std::string& command, const std::string& path, StartLine& line) {
    if (command.size() < 2 || command[0] != '"') return false;
    const size_t closing = command.find('"', 1);
    const size_t selection = command.find("%1");
    if (closing == std::string::npos || selection == std::string::npos) return false;
    line.exe = command.substr(1, closing - 1);
    line.arguments = command.substr(closing + 1);
    line.arguments.replace(line.arguments.find("%1"), 2, path);
    while (!line.arguments.empty() && line.arguments[0] == ' ') line.arguments.erase(0, 1);
    return true;
}

std::string FolderOf(const std::string& exe) { return exe.substr(0, exe.find_last_of('\\')); }

// Runs one right-click entry on a path to the end of its batch; the lines of its success list.
std::vector<std::string> RunEntry(const std::string& entry, const std::string& path, bool encrypt) {
    StartLine line;
    const std::string command = EntryCommand(entry);
    EXPECT_TRUE(ExpandCommand(command, path, line)) << entry << ": " << command;
    EXPECT_NE(line.arguments.find(encrypt ? "/encrypt " : "/decrypt "), std::string::npos) << command;
    CDesktopProgram program(line.exe, FolderOf(line.exe), "", line.arguments);
    EXPECT_TRUE(program.Ready()) << program.Problem();
    if (!program.Ready()) return {};
    EXPECT_TRUE(program.EnterPassword(PASSWORD, encrypt));
    const std::string closing = encrypt ? "加密完成" : "解密完成";
    EXPECT_EQ(program.RunToEnd(closing), std::vector<std::string>{});
    EXPECT_EQ(program.Status(), closing);
    EXPECT_TRUE(program.Failures().empty()) << program.Failures()[0];
    return program.Successes();
}

}  // namespace

TEST(InstalledProgram, TheRightClickEntriesSealAndOpenAFolderAndAFile) {
    ScratchDir dir;
    const std::string folder = dir.MakeFolder("chosen");
    const Bytes one = TextBytes(3000, 1), two = RandomBytes(50000, 2), single = TextBytes(700, 3);
    WriteBytes(folder + "\\one.txt", one);
    WriteBytes(folder + "\\two.bin", two);
    WriteBytes(dir.File("single.txt"), single);

    EXPECT_EQ(CountEnding(RunEntry("Directory\\shell\\Ostrilan.Encrypt", folder, true), SUFFIX_ENCRYPTED),
              2);
    EXPECT_NE(ReadBytes(folder + "\\one.txt"), one);
    EXPECT_NE(ReadBytes(folder + "\\two.bin"), two);
    EXPECT_EQ(CountEnding(RunEntry("*\\shell\\Ostrilan.Encrypt", dir.File("single.txt"), true),
                          SUFFIX_ENCRYPTED),
              1);
    EXPECT_NE(ReadBytes(dir.File("single.txt")), single);

    EXPECT_EQ(CountEnding(RunEntry("Directory\\shell\\Ostrilan.Decrypt", folder, false), SUFFIX_DECRYPTED),
              2);
    EXPECT_EQ(CountEnding(RunEntry("*\\shell\\Ostrilan.Decrypt", dir.File("single.txt"), false),
                          SUFFIX_DECRYPTED),
              1);
    EXPECT_EQ(ReadBytes(folder + "\\one.txt"), one);
    EXPECT_EQ(ReadBytes(folder + "\\two.bin"), two);
    EXPECT_EQ(ReadBytes(dir.File("single.txt")), single);
}
