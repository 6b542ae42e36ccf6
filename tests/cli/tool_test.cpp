// The real tool, run as a separate program.
#include <gtest/gtest.h>

#include <algorithm>
#include <utility>

#include "jobs/crypt_jobs.h"
#include "platform/fs.h"
#include "platform/text_codec.h"
#include "tests/cli/tool_fixture.h"
#include "tests/support/name_tree.h"

namespace {

// Every kind of name and depth, given as arguments and met in the walk: each file comes back
// with its bytes and times, and each line names it as the streams can show it.
TEST_F(ToolTest, EveryNameAndDepth) {
    const std::string root = files.MakeFolder("名字 😀 €");
    const CNameTree tree(root, false);
    const std::string deepest = tree.Files().back().path;
    const std::string log = files.File("日志 😀");
    // Encrypting must come first: the decrypt round brings nothing of its own to open and works on
    // what the first round left in the tree.
    for (const std::string action : {"encrypt", "decrypt"}) {
        SCOPED_TRACE(action);
        const std::string suffix = action == "encrypt" ? SUFFIX_ENCRYPTED : SUFFIX_DECRYPTED;
        // Encrypt gets the deepest file before the root. It is sealed as an argument and refused
        // when the walk reaches it, and that one refusal makes the exit code 1. Decrypt gets only
        // the root, so no file is met sealed twice and the code is 0.
        const std::vector<std::string> args = action == "encrypt"
                                                  ? std::vector<std::string>{action, "--password-stdin", "--log", log, deepest, root}
                                                  : std::vector<std::string>{action, "--password-stdin", "--log", log, root};
        const ProcessResult result = Run(args, "密码 pass\n");
        EXPECT_EQ(result.exitCode, action == "encrypt" ? 1 : 0) << result.err;
        std::vector<std::string> named, expected;
        // Keeps just the lines that end in the success suffix, which leaves out the closing text.
        // The size test comes first because the subtraction is unsigned: for a line shorter than
        // the suffix it would wrap, and compare would throw out_of_range.
        for (const std::string& line : Lines(result.out)) {
            if (line.size() > suffix.size() && line.compare(line.size() - suffix.size(), suffix.size(), suffix) == 0)
                named.push_back(line);
        }
        for (const NameTreeFile& file : tree.Files()) expected.push_back(AsStreamsShow(file.path + suffix));
        // In the encrypt round the named file is printed ahead of the walk's files, so the order
        // is not the tree's. Sorting both sides compares which lines are there and how often.
        std::sort(named.begin(), named.end());
        std::sort(expected.begin(), expected.end());
        EXPECT_EQ(named, expected);
        // The log holds names in the system code page with CR LF line ends, unlike the streams,
        // whose form comes from AsStreamsShow. Each line is searched for together with its line
        // end.
        const std::string saved = ReadText(log + "_Suc");
        for (const NameTreeFile& file : tree.Files())
            EXPECT_NE(saved.find(platform::Utf8ToSystemCodePage(file.path + suffix) + "\r\n"), std::string::npos)
                << file.path;
        if (action == "encrypt") {
            // The file named first is sealed then, and met again in the walk.
            EXPECT_EQ(Lines(result.err), std::vector<std::string>{AsStreamsShow(deepest + SUFFIX_ALREADY_ENCRYPTED)});
        }
    }
    tree.ExpectUnchanged();
}

// Four kinds of content in one folder: empty, small, large text and large random bytes. The walk
// meets them by name in that order (empty, small.txt, text.big, video.big), and the expected lists
// below rely on it.
TEST_F(ToolTest, MixedFolderRoundTrip) {
    const std::string folder = files.MakeFolder("mixed");
    const std::string empty = platform::JoinPath(folder, "empty"), small = platform::JoinPath(folder, "small.txt"),
                      text = platform::JoinPath(folder, "text.big"), noise = platform::JoinPath(folder, "video.big");
    const Bytes smallBytes = TextBytes(5000, 1), textBytes = TextBytes(LARGE_FILE_SIZE, 2),
                noiseBytes = RandomBytes(LARGE_FILE_SIZE, 3);
    WriteText(empty, "");
    WriteBytes(small, smallBytes);
    WriteBytes(text, textBytes);
    WriteBytes(noise, noiseBytes);
    const std::string log = files.File("L"), log2 = files.File("L2");

    const ProcessResult encrypt = Run({"encrypt", "--password-stdin", "--log", log, folder}, "pass word\n");

    EXPECT_EQ(encrypt.exitCode, 1) << encrypt.err;
    const std::vector<std::string> encrypted = {small + " -- 加密成功", text + " -- 加密成功"};
    const std::vector<std::string> refused = {empty + " -- 空文件", noise + " -- 加密失败"};
    std::vector<std::string> out = encrypted;
    out.push_back("加密完成");
    EXPECT_EQ(Lines(encrypt.out), out);
    // The message comes once the job has let go of the lock: after its file's line.
    EXPECT_EQ(Lines(encrypt.err), (std::vector<std::string>{refused[0], refused[1], "ostrilan: 无法加密，请联系开发商!"}));
    EXPECT_EQ(ReadText(log + "_Suc"), CrLfLines(encrypted));
    EXPECT_EQ(ReadText(log + "_Fail"), CrLfLines(refused));
    EXPECT_EQ(platform::FileLength(text), LARGE_FILE_SIZE);
    EXPECT_NE(ReadBytes(small), smallBytes);

    // The files were sealed with a password ended by LF and are opened with one ended by CR LF:
    // the line end is no part of the password, while the space inside it is.
    const ProcessResult decrypt = Run({"decrypt", "--password-stdin", "--log", log2, folder}, "pass word\r\n");

    EXPECT_EQ(decrypt.exitCode, 0) << decrypt.err;
    // A plain file met while decrypting is no failure. It gets its own line on standard output and
    // in the _Suc log, the _Fail log stays empty and the exit code is 0. So the two files refused
    // above appear here as not encrypted.
    const std::vector<std::string> decrypted = {empty + " -- 未加密", small + " -- 解密成功!", text + " -- 解密成功!",
                                                noise + " -- 未加密"};
    out = decrypted;
    out.push_back("解密完成");
    EXPECT_EQ(Lines(decrypt.out), out);
    EXPECT_EQ(decrypt.err, "");
    EXPECT_EQ(ReadText(log2 + "_Suc"), CrLfLines(decrypted));
    EXPECT_EQ(ReadText(log2 + "_Fail"), "");
    EXPECT_EQ(ReadBytes(small), smallBytes);
    EXPECT_TRUE(ReadBytes(text) == textBytes);
    EXPECT_TRUE(ReadBytes(noise) == noiseBytes);
    EXPECT_EQ(platform::FileLength(empty), 0);
}

// The input is given as bytes, the same on every platform: ASCII, or bytes that are no text
// in UTF-8 nor in code page 936.
TEST_F(ToolTest, PasswordsOnStandardInputAndTheirRefusals) {
    const std::string notTerminal = "ostrilan: 标准输入不是终端，不能在这里输入密码；从管道或文件读密码请加 --password-stdin";
    const std::string noCodePageForm = "ostrilan: 密码含有不支持的字符，请重新输入";
    // The line end is dropped, spaces are kept, and input without a line end is accepted. A bare
    // line end and no input at all both count as an empty password and are refused with 2. The tag
    // of abc is its MD5 digest in hex, with the letters in the fixed mix of cases shown.
    const struct {
        std::vector<std::string> args;
        std::string input;
        int exitCode;
        std::string out;
        std::string err;
    } cases[] = {
        {{"tag", "--password-stdin"}, "abc\n", 0, "906156769qJ66AW5N0172d4e09y00g44", ""},
        {{"tag", "--password-stdin"}, "abc\r\n", 0, "906156769qJ66AW5N0172d4e09y00g44", ""},
        {{"tag", "--password-stdin"}, "password", 0, "5f3bIT0Z7dU778V38M5291epx075yl94", ""},
        {{"tag", "--password-stdin"}, " pw \n", 0, CCryptJobs::PasswordTag(" pw "), ""},
        {{"tag", "--password-stdin"}, "\n", 2, "", "ostrilan: 密码不能为空！"},
        {{"tag", "--password-stdin"}, "", 2, "", "ostrilan: 密码不能为空！"},
        // Never a "?" in their place, which would give different passwords one tag: a lead byte
        // with no trail byte, at the end and before a space, and a byte that starts no character.
        {{"tag", "--password-stdin"}, "pw\x81\n", 2, "", noCodePageForm},
        {{"tag", "--password-stdin"}, "pw\x81 x\n", 2, "", noCodePageForm},
        {{"decrypt", "--password-stdin", "nothing"}, "\xFF\n", 2, "", noCodePageForm},
        // Without --password-stdin only a terminal is asked: a pipe or a file is left unread.
        {{"tag"}, "abc\n", 2, "", notTerminal},
        {{"encrypt", "nothing"}, "pw\npw\n", 2, "", notTerminal},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::PrintToString(c.args) + " " + testing::PrintToString(c.input));
        const ProcessResult result = RunOnBytes(c.args, c.input);
        EXPECT_EQ(result.exitCode, c.exitCode);
        EXPECT_EQ(Lines(result.out), c.out.empty() ? std::vector<std::string>() : std::vector<std::string>{c.out});
        EXPECT_EQ(Lines(result.err), c.err.empty() ? std::vector<std::string>() : std::vector<std::string>{c.err});
        // This refusal comes before the first read, so none of the waiting input may be consumed.
        // The path in the encrypt case draws no message either: the password is settled before the
        // paths are looked at.
        if (c.err == notTerminal) {
            EXPECT_EQ(result.inputRead, 0);
        }
    }
}

// A usage error is two lines of the tool's own on standard error: what is wrong, and where the
// help is. Help and version go to standard output, before anything else is looked at.
TEST_F(ToolTest, UsageErrorsHelpAndVersion) {
    const std::string version = std::string("ostrilan ") + OSTRILAN_VERSION;
    const std::string usage = "用法:", encryptUsage = "用法: ostrilan encrypt [--strong] [--password-stdin] [--log NAME] PATH...",
                      tagUsage = "用法: ostrilan tag [--password-stdin]";
    // Standard output is checked by its first line, standard error as a whole. The second error
    // line points at the help of the command when one was recognised, otherwise at the general
    // help: wipe gives "ostrilan help", encrypt without a path gives "ostrilan help encrypt". A
    // help option wins even beside --password-stdin and a path that does not exist.
    const struct {
        std::vector<std::string> args;
        int exitCode;
        std::string firstOut;  // the first line of standard output
        std::vector<std::string> err;
    } cases[] = {
        {{}, 2, "", {"ostrilan: 缺少命令", "ostrilan: 详见 ostrilan help"}},
        {{"wipe", "x"}, 2, "", {"ostrilan: 未知命令: wipe", "ostrilan: 详见 ostrilan help"}},
        {{"help", "wipe"}, 2, "", {"ostrilan: 未知命令: wipe", "ostrilan: 详见 ostrilan help"}},
        {{"-V", "x"}, 2, "", {"ostrilan: 多余的参数: x", "ostrilan: 详见 ostrilan help"}},
        {{"encrypt"}, 2, "", {"ostrilan: 缺少 PATH", "ostrilan: 详见 ostrilan help encrypt"}},
        {{"decrypt", "--password", "pw", "x"}, 2, "", {"ostrilan: 未知选项: --password", "ostrilan: 详见 ostrilan help decrypt"}},
        {{"tag", "x"}, 2, "", {"ostrilan: 多余的参数: x", "ostrilan: 详见 ostrilan help tag"}},
        {{"--help"}, 0, usage, {}},
        {{"-h"}, 0, usage, {}},
        {{"help"}, 0, usage, {}},
        {{"help", "help"}, 0, usage, {}},
        {{"encrypt", "--help"}, 0, encryptUsage, {}},
        {{"encrypt", "--password-stdin", "-h", "no such path"}, 0, encryptUsage, {}},
        {{"help", "encrypt"}, 0, encryptUsage, {}},
        {{"tag", "--help"}, 0, tagUsage, {}},
        {{"--version"}, 0, version, {}},
        {{"-V"}, 0, version, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::PrintToString(c.args));
        const ProcessResult result = Run(c.args, "pw\n");
        EXPECT_EQ(result.exitCode, c.exitCode);
        const std::vector<std::string> out = Lines(result.out);
        EXPECT_EQ(out.empty() ? std::string() : out[0], c.firstOut);
        EXPECT_EQ(Lines(result.err), c.err);
    }
    // The usage names every command.
    const std::vector<std::string> help = Lines(Run({"help"}, "").out);
    // Whole lines are matched, with their two leading spaces, so a change to an option or to the
    // order of options in the usage text needs the same change here.
    for (const char* line : {"  ostrilan encrypt [--strong] [--password-stdin] [--log NAME] PATH...",
                             "  ostrilan decrypt [--password-stdin] [--log NAME] PATH...", "  ostrilan tag [--password-stdin]",
                             "  ostrilan help [COMMAND]", "  ostrilan --help | --version"})
        EXPECT_NE(std::find(help.begin(), help.end(), line), help.end()) << line;
}

// The file called second is given before first, so neither sorting by name nor the order of
// creation would produce the expected lines.
TEST_F(ToolTest, FilesRunInTheOrderGivenAsOneBatch) {
    const std::string first = files.File("first"), second = files.File("second");
    WriteText(first, "first");
    WriteText(second, "second");
    const ProcessResult encrypt = Run({"encrypt", "--password-stdin", second, first}, "pw\n");
    EXPECT_EQ(encrypt.exitCode, 0);
    EXPECT_EQ(Lines(encrypt.out), (std::vector<std::string>{second + " -- 加密成功", first + " -- 加密成功", "加密完成"}));

    // Passwords are case-sensitive: PW does not open what pw sealed. A wrong password fails each
    // file on its own and the batch goes on, so both files are named and the closing text still
    // appears, with exit code 1.
    const ProcessResult wrong = Run({"decrypt", "--password-stdin", first, second}, "PW\n");
    EXPECT_EQ(wrong.exitCode, 1);
    EXPECT_EQ(Lines(wrong.out), std::vector<std::string>{"解密完成"});
    EXPECT_EQ(Lines(wrong.err), (std::vector<std::string>{first + " --- 密码不对!", second + " --- 密码不对!"}));
}

// A path that does not exist stops the batch at it, decrypting as well as encrypting.
TEST_F(ToolTest, StoppedBatchHasNoClosingTextAndExitsWithOne) {
    const std::string present = files.File("present"), missing = files.File("missing"), after = files.File("after");
    std::vector<std::string> stopTexts;
    for (const auto& action : {std::make_pair("encrypt", " -- 加密成功"), std::make_pair("decrypt", " -- 未加密")}) {
        SCOPED_TRACE(action.first);
        // Both files are written anew in each round: encrypt leaves the first one sealed, and
        // decrypt must find it plain to answer that it is not encrypted.
        WriteText(present, "present");
        WriteText(after, "after");
        const ProcessResult result = Run({action.first, "--password-stdin", present, missing, after}, "pw\n");
        EXPECT_EQ(result.exitCode, 1);
        EXPECT_EQ(Lines(result.out), std::vector<std::string>{present + action.second});
        const std::vector<std::string> err = Lines(result.err);
        ASSERT_EQ(err.size(), 1u) << result.err;
        const std::string named = "ostrilan: " + missing;
        EXPECT_EQ(err[0].find(named), 0u) << err[0];
        EXPECT_GT(err[0].size(), named.size() + 2) << "the system's text follows the path";
        EXPECT_EQ(ReadText(after), "after");
        stopTexts.push_back(err[0]);
    }
    // The text is made from the path and the system's reason, not from the command, so both rounds
    // must give the same line.
    EXPECT_EQ(stopTexts[0], stopTexts[1]);
}

TEST_F(ToolTest, LogThatCannotBeWrittenIsReported) {
    const std::string file = files.File("file");
    WriteText(file, "content");
    // The folder is never created, so no log can be opened under it. The source file exists and
    // draws no error line; the log alone turns the exit code into 1.
    const std::string log = platform::JoinPath(files.File("no-folder"), "L");
    const ProcessResult result = Run({"encrypt", "--password-stdin", "--log", log, file}, "pw\n");
    EXPECT_EQ(result.exitCode, 1);
    EXPECT_EQ(Lines(result.err), std::vector<std::string>{"ostrilan: 保存成功日志错误！"});
}

}  // namespace
