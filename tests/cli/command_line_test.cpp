/*
 * Checks the tool's text handling in-process through tables of input and expected result: parsing
 * arguments into a CommandLine, building help, judging a typed password, and preparing lines read
 * or shown. ParseCommandLine reports through the action, with the topic telling whose help
 * applies, so a request for help and a refusal are both read from that pair. The loops print the
 * failing row's input with the mismatch, because a line number alone would not tell which row
 * failed. Rows do not depend on one another, so one can be added anywhere in its table.
 */
#include <gtest/gtest.h>

#include "cli/command_line.h"
#include "cli/line_input.h"
#include "cli/line_output.h"
#include "cli/password_source.h"

namespace {

// The word after --log is taken as its value and not as a path: "L" lands in logName, and paths
// holds just "a" and "b".
TEST(CommandLineTest, AcceptsTheDocumentedForms) {
    CommandLine c = ParseCommandLine({"encrypt", "--password-stdin", "--log", "L", "a", "b"});
    EXPECT_EQ(c.action, Action::Encrypt);
    EXPECT_TRUE(c.passwordFromStdin);
    EXPECT_EQ(c.logName, "L");
    EXPECT_EQ(c.paths, (std::vector<std::string>{"a", "b"}));

    // The result is assigned whole over the first one, so the false flag and the empty log name
    // also show that nothing is left from the earlier parse.
    c = ParseCommandLine({"decrypt", "x"});
    EXPECT_EQ(c.action, Action::Decrypt);
    EXPECT_FALSE(c.passwordFromStdin);
    EXPECT_TRUE(c.logName.empty());

    // After "--" a name that starts with a dash is a path, a help option's name too.
    c = ParseCommandLine({"decrypt", "--", "-odd name", "--help"});
    EXPECT_EQ(c.action, Action::Decrypt);
    EXPECT_EQ(c.paths, (std::vector<std::string>{"-odd name", "--help"}));

    // tag is complete without a path, where encrypt without one is refused further down.
    EXPECT_EQ(ParseCommandLine({"tag", "--password-stdin"}).action, Action::Tag);
    EXPECT_EQ(ParseCommandLine({"--version"}).action, Action::Version);
    EXPECT_EQ(ParseCommandLine({"-V"}).action, Action::Version);
}

// A help option of a command wins over whatever else its arguments hold, up to "--".
TEST(CommandLineTest, HelpIsAskedForEveryCommandOrOne) {
    const struct {
        std::vector<std::string> args;
        Action topic;
    } cases[] = {
        {{"--help"}, Action::Help},
        {{"-h"}, Action::Help},
        {{"help"}, Action::Help},
        {{"help", "help"}, Action::Help},
        {{"help", "--help"}, Action::Help},
        {{"help", "encrypt"}, Action::Encrypt},
        {{"help", "decrypt"}, Action::Decrypt},
        {{"help", "tag"}, Action::Tag},
        {{"encrypt", "--help"}, Action::Encrypt},
        {{"encrypt", "--password-stdin", "a", "-h", "--unknown"}, Action::Encrypt},
        {{"decrypt", "-h"}, Action::Decrypt},
        {{"tag", "--help"}, Action::Tag},
    };
    // The action stays Help in all rows, and the command asked about moves to the topic. For
    // {"help", "encrypt"} that gives action Help and topic Encrypt, so nothing would be encrypted.
    for (const auto& c : cases) {
        const CommandLine command = ParseCommandLine(c.args);
        EXPECT_EQ(command.action, Action::Help) << testing::PrintToString(c.args);
        EXPECT_EQ(command.topic, c.topic) << testing::PrintToString(c.args);
    }
}

// Each refusal names the command whose help the error points at (Help: no known command).
TEST(CommandLineTest, RefusesEverythingElse) {
    // A known command as the first word sets the topic even when its arguments are refused.
    // {"help", "encrypt", "extra"} starts with help, so its topic is Help and not Encrypt. An
    // empty log name is refused like a missing one, although a path follows it.
    const struct {
        std::vector<std::string> args;
        Action topic;
    } cases[] = {
        {{}, Action::Help},
        {{"shred", "a"}, Action::Help},
        {{"--help", "extra"}, Action::Help},
        {{"--version", "extra"}, Action::Help},
        {{"-V", "extra"}, Action::Help},
        {{"help", "shred"}, Action::Help},
        {{"help", "encrypt", "extra"}, Action::Help},
        {{"encrypt"}, Action::Encrypt},                          // no path
        {{"encrypt", "--log"}, Action::Encrypt},                 // no name
        {{"encrypt", "--log", "", "a"}, Action::Encrypt},
        {{"decrypt", "--password", "pw", "a"}, Action::Decrypt},  // never a password on the command line
        {{"tag", "a"}, Action::Tag},
        {{"tag", "--log", "L"}, Action::Tag},
    };
    for (const auto& c : cases) {
        const CommandLine command = ParseCommandLine(c.args);
        EXPECT_EQ(command.action, Action::Invalid) << testing::PrintToString(c.args);
        EXPECT_EQ(command.topic, c.topic) << testing::PrintToString(c.args);
        EXPECT_FALSE(command.error.empty()) << testing::PrintToString(c.args);
    }
}

// The help of a command names the options it takes and no other.
TEST(CommandLineTest, HelpOfACommandNamesItsOwnOptions) {
    // `paths` drives two checks, since --log and "--" are described just for the commands that
    // take paths; `strong` is true for encrypt alone.
    const struct {
        Action topic;
        const char* usage;
        bool paths;
        bool strong;
    } cases[] = {
        {Action::Encrypt, "用法: ostrilan encrypt [--strong] [--password-stdin] [--log NAME] PATH...\n", true, true},
        {Action::Decrypt, "用法: ostrilan decrypt [--password-stdin] [--log NAME] PATH...\n", true, false},
        {Action::Tag, "用法: ostrilan tag [--password-stdin]\n", false, false},
    };
    for (const auto& c : cases) {
        const std::string help = HelpText(c.topic);
        // Position 0 makes the usage line the start of the text. The later searches begin with a
        // line break and two blanks, so they find an option's own entry and not its mention in the
        // usage line, such as "[--password-stdin]".
        EXPECT_EQ(help.find(c.usage), 0u) << help;
        EXPECT_NE(help.find("\n  --password-stdin "), std::string::npos) << help;
        EXPECT_NE(help.find("\n  -h, --help "), std::string::npos) << help;
        EXPECT_EQ(help.find("\n  --log NAME ") != std::string::npos, c.paths) << help;
        EXPECT_EQ(help.find("\n  -- ") != std::string::npos, c.paths) << help;
        EXPECT_EQ(help.find("\n  --strong ") != std::string::npos, c.strong) << help;
    }
    EXPECT_EQ(HelpCommand(Action::Tag), "ostrilan help tag");
    EXPECT_EQ(HelpCommand(Action::Help), "ostrilan help");
}

// For PWD_NEW the two entries are compared before anything else, then an empty password and
// unsupported characters are refused. PWD_EXISTING skips the comparison. The order decides which
// message a user sees when two refusals would fit.
TEST(PasswordCheckTest, FollowsThePasswordDialogsOrder) {
    // The comparison is exact, so "Secret" and "secret" differ. In the row C3 DC C2 EB the byte DC
    // cannot continue a UTF-8 sequence begun by C3, so the text is refused before any question of
    // what it spells.
    const struct {
        PasswordMode mode;
        const char* first;
        const char* repeat;
        const char* refusal;
    } cases[] = {
        {PWD_NEW, "Secret", "secret", "密码不一致，请重新输入"},
        {PWD_NEW, "secret", "", "密码不一致，请重新输入"},   // mismatch before empty
        {PWD_NEW, "", "", "密码不能为空！"},
        {PWD_EXISTING, "", "", "密码不能为空！"},
        {PWD_EXISTING, "", "other", "密码不能为空！"},        // the repeat is not looked at
        {PWD_NEW, "   ", "   ", ""},                        // blanks are a password
        {PWD_EXISTING, "pw", "pw", ""},
        {PWD_NEW, "\xE5\xAF\x86\xE7\xA0\x81", "\xE5\xAF\x86\xE7\xA0\x81", ""},  // 密码
        // No code-page-936 form: a character beyond it, private use, text that is not UTF-8.
        {PWD_NEW, "key\xF0\x9F\x94\x91", "key\xF0\x9F\x94\x91", "密码含有不支持的字符，请重新输入"},
        {PWD_EXISTING, "\xEE\x80\x80", "", "密码含有不支持的字符，请重新输入"},
        {PWD_EXISTING, "\xC3\xDC\xC2\xEB", "", "密码含有不支持的字符，请重新输入"},
        {PWD_NEW, "\xF0\x9F\x94\x91", "x", "密码不一致，请重新输入"},  // mismatch first
    };
    for (const auto& c : cases) {
        const PasswordAnswer answer = CheckPassword(c.mode, c.first, c.repeat);
        EXPECT_EQ(answer.refusal, c.refusal) << testing::PrintToString(std::string(c.first)) << " "
                                             << testing::PrintToString(std::string(c.repeat));
        // An answer is accepted exactly when it has no refusal text, and a refused one gives back
        // an empty password instead of what was typed.
        EXPECT_EQ(answer.accepted, answer.refusal.empty());
        EXPECT_EQ(answer.password, answer.accepted ? c.first : "");
    }
}

// One "\n" goes, together with one "\r" directly before it: "a\r\r\n" keeps "a\r", and a final
// "\r" without "\n" stays. Blanks and tabs stay too, because they can belong to a password.
TEST(LineInputTest, RemovesOnlyTheLineEnd) {
    const struct {
        const char* line;
        const char* kept;
    } cases[] = {
        {"pw\n", "pw"}, {"pw\r\n", "pw"}, {"pw", "pw"}, {"pw\r", "pw\r"}, {" pw \t\n", " pw \t"}, {"\n", ""},
        {"a\r\r\n", "a\r"},
    };
    for (const auto& c : cases) {
        std::string line = c.line;
        RemoveLineEnd(line);
        EXPECT_EQ(line, c.kept) << testing::PrintToString(std::string(c.line));
    }
}

// U+0080 and U+009B take two bytes in UTF-8 and both bytes are escaped, while U+00A0, just past
// that control range, is kept. So is a lone C2 at the end, which begins a character that never
// follows.
TEST(LineOutputTest, ControlCharactersAreEscapedAndNothingElse) {
    // `text` is a std::string because one row holds a NUL: its length of 6 is given, where a plain
    // literal would end after "a". The literal before "2J" is split so that the hex escape does
    // not swallow the "2".
    const struct {
        std::string text;
        const char* shown;
    } cases[] = {
        {"plain \xE6\x96\x87\xE4\xBB\xB6 -- ok", "plain \xE6\x96\x87\xE4\xBB\xB6 -- ok"},
        {"a\nb\rc\td", "a\\nb\\rc\\td"},
        {"\x1b[31mred", "\\x1b[31mred"},
        {std::string("a\0b\x01\x1f\x7f", 6), "a\\x00b\\x01\\x1f\\x7f"},
        {"\xC2\x9B" "2J \xC2\x80", "\\xc2\\x9b2J \\xc2\\x80"},  // U+009B and U+0080
        {"\xC2\xA0\xC2\xBF\xC2", "\xC2\xA0\xC2\xBF\xC2"},           // not control characters
        {"C:\\dir\\x1b", "C:\\dir\\x1b"},                               // a backslash stays
        {"", ""},
    };
    for (const auto& c : cases) EXPECT_EQ(EscapeControls(c.text), c.shown) << testing::PrintToString(c.text);
}

}  // namespace
