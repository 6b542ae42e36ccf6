#include <gtest/gtest.h>

#include "cli/command_line.h"
#include "cli/line_input.h"
#include "cli/password_source.h"

namespace {

TEST(CommandLineTest, AcceptsTheDocumentedForms) {
    CommandLine c = ParseCommandLine({"encrypt", "--password-stdin", "--log", "L", "a", "b"});
    EXPECT_EQ(c.action, Action::Encrypt);
    EXPECT_TRUE(c.passwordFromStdin);
    EXPECT_EQ(c.logName, "L");
    EXPECT_EQ(c.paths, (std::vector<std::string>{"a", "b"}));

    c = ParseCommandLine({"decrypt", "x"});
    EXPECT_EQ(c.action, Action::Decrypt);
    EXPECT_FALSE(c.passwordFromStdin);
    EXPECT_TRUE(c.logName.empty());

    // After "--" a name that starts with a dash is a path.
    c = ParseCommandLine({"decrypt", "--", "-odd name"});
    EXPECT_EQ(c.paths, std::vector<std::string>{"-odd name"});

    EXPECT_EQ(ParseCommandLine({"tag", "--password-stdin"}).action, Action::Tag);
    EXPECT_EQ(ParseCommandLine({"--help"}).action, Action::Help);
    EXPECT_EQ(ParseCommandLine({"--version"}).action, Action::Version);
}

TEST(CommandLineTest, RefusesEverythingElse) {
    const std::vector<std::vector<std::string>> refused = {
        {},
        {"shred", "a"},
        {"encrypt"},                        // no path
        {"encrypt", "--log"},               // no name
        {"encrypt", "--log", "", "a"},
        {"decrypt", "--password", "pw", "a"},   // never a password on the command line
        {"tag", "a"},
        {"tag", "--log", "L"},
        {"--help", "extra"},
        {"--version", "extra"},
    };
    for (const auto& args : refused) {
        const CommandLine c = ParseCommandLine(args);
        EXPECT_EQ(c.action, Action::Invalid) << testing::PrintToString(args);
        EXPECT_FALSE(c.error.empty()) << testing::PrintToString(args);
    }
}

TEST(PasswordCheckTest, FollowsThePasswordDialogsOrder) {
    const struct {
        PasswordQuestion question;
        const char* first;
        const char* repeat;
        const char* refusal;
    } cases[] = {
        {PasswordQuestion::New, "Secret", "secret", "密码不一致，请重新输入"},
        {PasswordQuestion::New, "secret", "", "密码不一致，请重新输入"},   // mismatch before empty
        {PasswordQuestion::New, "", "", "密码不能为空！"},
        {PasswordQuestion::Existing, "", "", "密码不能为空！"},
        {PasswordQuestion::New, "   ", "   ", ""},                        // blanks are a password
        {PasswordQuestion::Existing, "pw", "pw", ""},
    };
    for (const auto& c : cases) {
        const PasswordAnswer answer = CheckPassword(c.question, c.first, c.repeat);
        EXPECT_EQ(answer.refusal, c.refusal) << '"' << c.first << "\" \"" << c.repeat << '"';
        EXPECT_EQ(answer.accepted, answer.refusal.empty());
        EXPECT_EQ(answer.password, answer.accepted ? c.first : "");
    }
}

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

}  // namespace
