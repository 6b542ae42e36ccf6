// POSIX only: names a Windows file system cannot hold, a disk that is full, and passwords
// given as UTF-8 bytes (on Windows a pipe carries the system code page).
#include <unistd.h>

#include <cstdio>

#include "tests/cli/tool_fixture.h"

namespace {

// A name's control characters reach the terminal escaped; the logs keep the name's bytes.
TEST_F(ToolTest, ControlCharactersInNamesAreEscapedOnTheTerminalNotInTheLogs) {
    const std::string folder = files.MakeFolder("names");
    const std::string painted = platform::JoinPath(folder, "\x1b[31mred"), twoLines = platform::JoinPath(folder, "a\nb"),
                      empty = platform::JoinPath(folder, "tab\there");
    WriteText(painted, "red");
    WriteText(twoLines, "two lines");
    WriteText(empty, "");
    const std::string log = files.File("L");

    const ProcessResult result = Run({"encrypt", "--password-stdin", "--log", log, folder}, "pw\n");

    EXPECT_EQ(result.exitCode, 1) << result.err;
    // The walk takes names by their bytes: ESC, then 'a', then 't'.
    EXPECT_EQ(Lines(result.out), (std::vector<std::string>{folder + "/\\x1b[31mred -- 加密成功",
                                                           folder + "/a\\nb -- 加密成功", "加密完成"}));
    EXPECT_EQ(Lines(result.err), std::vector<std::string>{folder + "/tab\\there -- 空文件"});
    EXPECT_EQ(ReadText(log + "_Suc"), CrLfLines({painted + " -- 加密成功", twoLines + " -- 加密成功"}));
    EXPECT_EQ(ReadText(log + "_Fail"), CrLfLines({empty + " -- 空文件"}));
}

// A log on a full disk (here a link to /dev/full, where every write fails for want of space)
// is told on standard error and the tool exits with 1, whichever log it is.
TEST_F(ToolTest, LogOnAFullDiskIsReported) {
    const struct {
        const char* fullLog;
        const char* message;
        const char* otherLog;  // written whole all the same
    } cases[] = {{"_Suc", "ostrilan: 保存成功日志错误！", "_Fail"}, {"_Fail", "ostrilan: 保存失败日志错误！", "_Suc"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.fullLog);
        const std::string done = files.File("done"), empty = files.File("empty"), log = files.File("L");
        WriteText(done, "content");
        WriteText(empty, "");
        std::remove((log + c.fullLog).c_str());
        ASSERT_EQ(symlink("/dev/full", (log + c.fullLog).c_str()), 0);

        const ProcessResult result = Run({"encrypt", "--password-stdin", "--log", log, done, empty}, "pw\n");

        EXPECT_EQ(result.exitCode, 1);
        EXPECT_EQ(Lines(result.out), (std::vector<std::string>{done + " -- 加密成功", "加密完成"}));
        EXPECT_EQ(Lines(result.err), (std::vector<std::string>{empty + " -- 空文件", c.message}));
        const std::string otherLine = std::string(c.otherLog) == "_Suc" ? done + " -- 加密成功" : empty + " -- 空文件";
        EXPECT_EQ(ReadText(log + c.otherLog), CrLfLines({otherLine}));
        std::remove((log + c.fullLog).c_str());
        std::remove(done.c_str());
    }
}

// The tag of a Chinese password is the one the Windows build pins for it; a password with no
// code-page-936 form is refused like an empty one.
TEST_F(ToolTest, PasswordIsTakenInCodePage936OrRefused) {
    const struct {
        const char* input;
        int exitCode;
        const char* out;
        const char* err;
    } cases[] = {
        {"\xE5\xAF\x86\xE7\xA0\x81\n", 0, "d2293E30f0C964C5F6242486aa8a483c", nullptr},  // 密码
        {"key \xF0\x9F\x94\x91\n", 2, nullptr, "ostrilan: 密码含有不支持的字符，请重新输入"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.input);
        const ProcessResult result = Run({"tag", "--password-stdin"}, c.input);
        EXPECT_EQ(result.exitCode, c.exitCode);
        EXPECT_EQ(Lines(result.out), c.out ? std::vector<std::string>{c.out} : std::vector<std::string>());
        EXPECT_EQ(Lines(result.err), c.err ? std::vector<std::string>{c.err} : std::vector<std::string>());
    }
}

}  // namespace
