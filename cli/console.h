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
// One line of standard input with its line end removed; false at the end of input before
// any character.
bool ReadInputLine(std::string& line);
