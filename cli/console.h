#pragma once
// The tool's arguments and standard streams where they meet the system. Text inside is
// UTF-8; on Windows a console takes and gives UTF-16, a pipe or a file the system code page.
#include <cstdio>
#include <string>
#include <vector>

// The arguments after the program's name.
std::vector<std::string> ToolArguments(int argc, char** argv);
// Writes text (every byte of it) to a standard stream.
void PutText(std::FILE* stream, const std::string& text);
enum class InputLine { Text, End, NotText };
// One line of standard input with its line end removed. End: the input ended before any
// character. NotText: its bytes are no text in what the stream carries (on Windows a pipe's
// system code page); the line is then empty. On POSIX the bytes are taken as they are.
InputLine ReadInputLine(std::string& line);
