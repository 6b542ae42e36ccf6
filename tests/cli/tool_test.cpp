// The real tool, run as a separate program.
#include <gtest/gtest.h>

#include <algorithm>
#include <sstream>
#include <utility>

#include "jobs/crypt_jobs.h"
#include "platform/fs.h"
#include "platform/system.h"
#include "platform/text_codec.h"
#include "tests/cli/run_process.h"
#include "tests/support/name_tree.h"
#include "tests/support/test_files.h"

namespace {

// Lines of a stream, each without its line end (the console may add CR).
std::vector<std::string> Lines(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream stream(text);
    std::string line;
    while (std::getline(stream, line)) {
        if (!line.empty() && line.back() == '\r') line.pop_back();
        lines.push_back(line);
    }
    return lines;
}

class ToolTest : public ::testing::Test {
protected:
    ProcessResult Run(const std::vector<std::string>& args, const std::string& input) {
        return RunProcess(platform::JoinPath(platform::ProgramFolder(), TOOL_FILE_NAME), args, input, streams.Path());
    }

    ScratchDir streams;
    ScratchDir files;
};

// Every kind of name and depth, given as arguments and met in the walk: each file comes back
// with its bytes and times, and each line names it as the streams can show it.
TEST_F(ToolTest, EveryNameAndDepth) {
    const std::string root = files.MakeFolder("名字 😀 €");
    const CNameTree tree(root, false);
    const std::string deepest = tree.Files().back().path;
    const std::string log = files.File("日志 😀");
    for (const std::string action : {"encrypt", "decrypt"}) {
        SCOPED_TRACE(action);
        const std::string suffix = action == "encrypt" ? SUFFIX_ENCRYPTED : SUFFIX_DECRYPTED;
        const std::vector<std::string> args = action == "encrypt"
                                                  ? std::vector<std::string>{action, "--password-stdin", "--log", log, deepest, root}
                                                  : std::vector<std::string>{action, "--password-stdin", "--log", log, root};
        const ProcessResult result = Run(args, "密码 pass\n");
        EXPECT_EQ(result.exitCode, action == "encrypt" ? 1 : 0) << result.err;
        std::vector<std::string> named, expected;
        for (const std::string& line : Lines(result.out)) {
            if (line.size() > suffix.size() && line.compare(line.size() - suffix.size(), suffix.size(), suffix) == 0)
                named.push_back(line);
        }
        for (const NameTreeFile& file : tree.Files()) expected.push_back(AsStreamsShow(file.path + suffix));
        std::sort(named.begin(), named.end());
        std::sort(expected.begin(), expected.end());
        EXPECT_EQ(named, expected);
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
    EXPECT_EQ(Lines(encrypt.err), (std::vector<std::string>{refused[0], "无法加密，请联系开发商!", refused[1]}));
    EXPECT_EQ(ReadText(log + "_Suc"), CrLfLines(encrypted));
    EXPECT_EQ(ReadText(log + "_Fail"), CrLfLines(refused));
    EXPECT_EQ(platform::FileLength(text), LARGE_FILE_SIZE);
    EXPECT_NE(ReadBytes(small), smallBytes);

    const ProcessResult decrypt = Run({"decrypt", "--password-stdin", "--log", log2, folder}, "pass word\r\n");

    EXPECT_EQ(decrypt.exitCode, 0) << decrypt.err;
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

TEST_F(ToolTest, PasswordsOnStandardInputAndTheirRefusals) {
    const struct {
        std::vector<std::string> args;
        std::string input;
        int exitCode;
        std::string out;
        std::string err;
    } cases[] = {
        {{"tag", "--password-stdin"}, "abc\n", 0, "900150983cD24FB0D6963f7d28e17f72", ""},
        {{"tag", "--password-stdin"}, "abc\r\n", 0, "900150983cD24FB0D6963f7d28e17f72", ""},
        {{"tag", "--password-stdin"}, "password", 0, "5f4dCC3B5aA765D61D8327deb882cf99", ""},
        {{"tag", "--password-stdin"}, " pw \n", 0, CCryptJobs::PasswordTag(" pw "), ""},
        {{"tag", "--password-stdin"}, "\n", 2, "", "密码不能为空！"},
        {{"tag", "--password-stdin"}, "", 2, "", "密码不能为空！"},
        // Without --password-stdin the questions of the password dialog, here answered from a pipe.
        {{"tag"}, "abc\n", 0, "900150983cD24FB0D6963f7d28e17f72", "请输入密码："},
        {{"encrypt", "nothing"}, "one\ntwo\n", 2, "", "请输入密码：请重输密码：密码不一致，请重新输入"},
        {{"encrypt", "nothing"}, "\n\n", 2, "", "请输入密码：请重输密码：密码不能为空！"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::PrintToString(c.args) + " " + testing::PrintToString(c.input));
        const ProcessResult result = Run(c.args, c.input);
        EXPECT_EQ(result.exitCode, c.exitCode);
        EXPECT_EQ(Lines(result.out), c.out.empty() ? std::vector<std::string>() : std::vector<std::string>{c.out});
        EXPECT_EQ(Lines(result.err), c.err.empty() ? std::vector<std::string>() : std::vector<std::string>{c.err});
    }
}

TEST_F(ToolTest, UsageErrorsHelpAndVersion) {
    for (const std::vector<std::string>& args :
         {std::vector<std::string>{}, {"encrypt"}, {"decrypt", "--password", "pw", "x"}, {"wipe", "x"}}) {
        const ProcessResult result = Run(args, "pw\n");
        EXPECT_EQ(result.exitCode, 2) << testing::PrintToString(args);
        EXPECT_EQ(result.out, "") << testing::PrintToString(args);
        EXPECT_NE(result.err.find("ostrilan encrypt"), std::string::npos) << testing::PrintToString(args);
    }
    const ProcessResult help = Run({"--help"}, "");
    EXPECT_EQ(help.exitCode, 0);
    EXPECT_NE(help.out.find("ostrilan decrypt [--password-stdin] [--log NAME] PATH..."), std::string::npos);
    const ProcessResult version = Run({"--version"}, "");
    EXPECT_EQ(version.exitCode, 0);
    EXPECT_EQ(Lines(version.out), std::vector<std::string>{std::string("ostrilan ") + OSTRILAN_VERSION});
}

TEST_F(ToolTest, FilesRunInTheOrderGivenAsOneBatch) {
    const std::string first = files.File("first"), second = files.File("second");
    WriteText(first, "first");
    WriteText(second, "second");
    const ProcessResult encrypt = Run({"encrypt", "--password-stdin", second, first}, "pw\n");
    EXPECT_EQ(encrypt.exitCode, 0);
    EXPECT_EQ(Lines(encrypt.out), (std::vector<std::string>{second + " -- 加密成功", first + " -- 加密成功", "加密完成"}));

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
        WriteText(present, "present");
        WriteText(after, "after");
        const ProcessResult result = Run({action.first, "--password-stdin", present, missing, after}, "pw\n");
        EXPECT_EQ(result.exitCode, 1);
        EXPECT_EQ(Lines(result.out), std::vector<std::string>{present + action.second});
        const std::vector<std::string> err = Lines(result.err);
        ASSERT_EQ(err.size(), 1u) << result.err;
        EXPECT_EQ(err[0].find(missing), 0u) << err[0];
        EXPECT_GT(err[0].size(), missing.size() + 2) << "the system's text follows the path";
        EXPECT_EQ(ReadText(after), "after");
        stopTexts.push_back(err[0]);
    }
    EXPECT_EQ(stopTexts[0], stopTexts[1]);
}

TEST_F(ToolTest, LogThatCannotBeWrittenIsReported) {
    const std::string file = files.File("file");
    WriteText(file, "content");
    const std::string log = platform::JoinPath(files.File("no-folder"), "L");
    const ProcessResult result = Run({"encrypt", "--password-stdin", "--log", log, file}, "pw\n");
    EXPECT_EQ(result.exitCode, 1);
    EXPECT_EQ(Lines(result.err), std::vector<std::string>{"保存成功日志错误！"});
}

}  // namespace
