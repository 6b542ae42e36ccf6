/*
 * Turns the words of the command line into a CommandLine and writes the help texts. One table of
 * commands serves both: the parser finds the first word in it and reads the rest by that row's
 * rules, and the usage lines and descriptions come from the same rows. Nothing is printed here. A
 * refused line comes back as a CommandLine with an error text and the topic whose help fits it.
 */
#include "cli/command_line.h"

namespace {

struct Command {
    const char* name;
    Action action;
    const char* arguments;    // the usage line after "ostrilan NAME"
    const char* description;
    bool takesPaths;          // and with them --log
};

// Action::Help and Action::Version have no row. FindCommand therefore gives null for them, and
// HelpText and HelpCommand take null to mean the general help.
const Command COMMANDS[] = {
    {"encrypt", Action::Encrypt, " [--strong] [--password-stdin] [--log NAME] PATH...",
     "加密每个 PATH：为文件时处理该文件，为目录时处理其中全部文件（含子目录，不跟随指向目录的链接）。\n"
     "全部 PATH 为一批；不存在的 PATH 使这一批在那里停止。密码输入两次。\n",
     true},
    {"decrypt", Action::Decrypt, " [--password-stdin] [--log NAME] PATH...",
     "解密每个 PATH，规则同 encrypt。密码不对的文件不变。\n", true},
    {"tag", Action::Tag, " [--password-stdin]", "显示密码的 32 个字符的校验码。\n", false},
};

const char OPTION_PASSWORD_STDIN[] =
    "  --password-stdin  从标准输入读一行作为密码；不加时在终端输入（不回显），\n"
    "                    标准输入不是终端时必须加\n";
const char OPTIONS_OF_PATHS[] =
    "  --log NAME        处理完后保存日志 NAME_Suc 和 NAME_Fail\n"
    "  --                选项到此结束，其后都是 PATH\n";
const char OPTION_STRONG[] = "  --strong          强加密（旧版本无法解密）；解密时自动识别，不需要此选项\n";
const char OPTION_HELP[] = "  -h, --help        显示本说明\n";

const char HELP_VERB[] = "help";

bool IsHelpOption(const std::string& word) { return word == "--help" || word == "-h"; }
bool IsVersionOption(const std::string& word) { return word == "--version" || word == "-V"; }

// Names must match exactly, with no abbreviations and no change of case. The pointer leads into
// the constant table, so it stays valid.
const Command* FindCommand(const std::string& name) {
    for (const Command& command : COMMANDS)
        if (name == command.name) return &command;
    return nullptr;
}

const Command* FindCommand(Action action) {
    for (const Command& command : COMMANDS)
        if (action == command.action) return &command;
    return nullptr;
}

// Sets no action, so a refusal is recognised by its error text.
CommandLine Refuse(Action topic, const std::string& error) {
    CommandLine refused;
    refused.topic = topic;
    refused.error = error;
    return refused;
}

CommandLine HelpOn(Action topic) {
    CommandLine help;
    help.action = Action::Help;
    help.topic = topic;
    return help;
}

// "help", "help COMMAND".
CommandLine ParseHelp(const std::vector<std::string>& args) {
    // The first word is "help" itself, so one command may follow: "help encrypt tag" is refused,
    // naming "tag".
    if (args.size() > 2) return Refuse(Action::Help, "多余的参数: " + args[2]);
    // "help", "help help" and "help --help" all lead to the general help.
    if (args.size() == 1 || args[1] == HELP_VERB || IsHelpOption(args[1])) return HelpOn(Action::Help);
    const Command* command = FindCommand(args[1]);
    return command ? HelpOn(command->action) : Refuse(Action::Help, "未知命令: " + args[1]);
}

// Reads the words after the command's name from left to right and stops at the first that is
// wrong. The last branches depend on the order: a word is taken for a path only after every option
// has been ruled out.
CommandLine ParseCommand(const Command& entry, const std::vector<std::string>& args) {
    CommandLine command;
    command.action = entry.action;
    command.topic = entry.action;
    bool optionsEnded = false;
    for (size_t i = 1; i < args.size(); ++i) {
        const std::string& arg = args[i];
        // Only the first "--" is dropped. After it every word is a path, so "-- --log" names a
        // file called "--log", and a second "--" is a path too.
        if (!optionsEnded && arg == "--") {
            optionsEnded = true;
        } else if (!optionsEnded && IsHelpOption(arg)) {
            // Help wins over whatever follows but not over an earlier mistake: "encrypt --help
            // --bad" shows the help, "encrypt --bad --help" is refused.
            return HelpOn(entry.action);
        } else if (!optionsEnded && arg == "--password-stdin") {
            command.passwordFromStdin = true;
        } else if (!optionsEnded && arg == "--strong" && entry.action == Action::Encrypt) {
            // Accepted for encrypt alone; with another command the word falls through and is
            // refused as an unknown option.
            command.strong = true;
        } else if (!optionsEnded && arg == "--log" && entry.takesPaths) {
            // Steps to the value first and compares with the end before reading it. The value is
            // taken as it stands, even with a leading dash, so "--log --strong" names the log
            // "--strong". A repeated --log replaces the earlier name.
            if (++i == args.size() || args[i].empty()) return Refuse(entry.action, "--log 需要一个名字");
            command.logName = args[i];
        } else if (!optionsEnded && arg.size() > 1 && arg[0] == '-') {
            // A single "-" is too short to be an option and goes on to the branches below, as a
            // path where the command takes paths.
            return Refuse(entry.action, "未知选项: " + arg);
        } else if (entry.takesPaths) {
            command.paths.push_back(arg);
        } else {
            return Refuse(entry.action, "多余的参数: " + arg);
        }
    }
    // Can be judged only after the loop, since paths and options may be mixed in any order.
    if (entry.takesPaths && command.paths.empty()) return Refuse(entry.action, "缺少 PATH");
    return command;
}

}  // namespace

// A topic without a row gets the usage of all commands; a command gets its own usage, its
// description and only the options it accepts, following the same conditions as ParseCommand.
std::string HelpText(Action topic) {
    const Command* command = FindCommand(topic);
    if (command == nullptr) {
        std::string usage = "用法:\n";
        for (const Command& each : COMMANDS) usage += std::string("  ostrilan ") + each.name + each.arguments + "\n";
        return usage +
               "  ostrilan help [COMMAND]\n"
               "  ostrilan --help | --version\n"
               "\n"
               "PATH 为文件时处理该文件，为目录时处理其中全部文件（含子目录）。\n"
               "密码在终端输入（加密时输入两次）；标准输入不是终端时须加 --password-stdin，从标准输入读一行。\n"
               "--log NAME 保存日志 NAME_Suc 和 NAME_Fail。\n"
               "--strong 强加密（旧版本无法解密）；解密时自动识别。\n"
               "ostrilan help COMMAND 或 ostrilan COMMAND --help 显示一个命令的说明。\n"
               "-h 即 --help，-V 即 --version。\n";
    }
    std::string help = std::string("用法: ostrilan ") + command->name + command->arguments + "\n\n" +
                       command->description + "\n" + OPTION_PASSWORD_STDIN;
    if (command->action == Action::Encrypt) help += OPTION_STRONG;
    if (command->takesPaths) help += OPTIONS_OF_PATHS;
    return help + OPTION_HELP;
}

// Gives the command to type for more help: "ostrilan help encrypt" for a command, plain "ostrilan
// help" for the rest.
std::string HelpCommand(Action topic) {
    const Command* command = FindCommand(topic);
    return std::string("ostrilan help") + (command ? std::string(" ") + command->name : std::string());
}

// The first element must be the command, not the program's name.
CommandLine ParseCommandLine(const std::vector<std::string>& args) {
    if (args.empty()) return Refuse(Action::Help, "缺少命令");
    const std::string& first = args[0];
    if (IsHelpOption(first) || IsVersionOption(first)) {
        // These options stand alone: "--version encrypt" is refused, naming "encrypt".
        if (args.size() > 1) return Refuse(Action::Help, "多余的参数: " + args[1]);
        CommandLine command;
        command.action = IsHelpOption(first) ? Action::Help : Action::Version;
        return command;
    }
    if (first == HELP_VERB) return ParseHelp(args);
    const Command* command = FindCommand(first);
    return command ? ParseCommand(*command, args) : Refuse(Action::Help, "未知命令: " + first);
}
