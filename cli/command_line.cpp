#include "cli/command_line.h"

namespace {

bool ParseAction(const std::string& word, Action& action) {
    if (word == "encrypt") action = Action::Encrypt;
    else if (word == "decrypt") action = Action::Decrypt;
    else if (word == "tag") action = Action::Tag;
    else if (word == "--help" || word == "-h") action = Action::Help;
    else if (word == "--version") action = Action::Version;
    else return false;
    return true;
}

CommandLine Refuse(const std::string& error) {
    CommandLine refused;
    refused.error = error;
    return refused;
}

}  // namespace

const char* UsageText() {
    return "用法:\n"
           "  ostrilan encrypt [--strong] [--password-stdin] [--log NAME] PATH...\n"
           "  ostrilan decrypt [--password-stdin] [--log NAME] PATH...\n"
           "  ostrilan tag [--password-stdin]\n"
           "  ostrilan --help | --version\n"
           "\n"
           "PATH 为文件时处理该文件，为目录时处理其中全部文件（含子目录）。\n"
           "密码在终端输入（加密时输入两次）；--password-stdin 从标准输入读一行。\n"
           "--log NAME 保存日志 NAME_Suc 和 NAME_Fail。\n"
           "--strong 强加密（旧版本无法解密）；解密时自动识别。\n";
}

CommandLine ParseCommandLine(const std::vector<std::string>& args) {
    CommandLine command;
    if (args.empty()) return Refuse("缺少命令");
    if (!ParseAction(args[0], command.action)) return Refuse("未知命令: " + args[0]);
    const bool takesPaths = command.action == Action::Encrypt || command.action == Action::Decrypt;
    const bool takesOptions = takesPaths || command.action == Action::Tag;
    if (!takesOptions) return args.size() == 1 ? command : Refuse("多余的参数: " + args[1]);

    bool optionsEnded = false;
    for (size_t i = 1; i < args.size(); ++i) {
        const std::string& arg = args[i];
        if (!optionsEnded && arg == "--") {
            optionsEnded = true;
        } else if (!optionsEnded && arg == "--password-stdin") {
            command.passwordFromStdin = true;
        } else if (!optionsEnded && arg == "--strong" && command.action == Action::Encrypt) {
            command.strong = true;
        } else if (!optionsEnded && arg == "--log" && takesPaths) {
            if (++i == args.size() || args[i].empty()) return Refuse("--log 需要一个名字");
            command.logName = args[i];
        } else if (!optionsEnded && arg.size() > 1 && arg[0] == '-') {
            return Refuse("未知选项: " + arg);
        } else if (takesPaths) {
            command.paths.push_back(arg);
        } else {
            return Refuse("多余的参数: " + arg);
        }
    }
    if (takesPaths && command.paths.empty()) return Refuse("缺少 PATH");
    return command;
}
