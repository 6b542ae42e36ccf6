#pragma once
// One line to a stream, out at once.
#include <cstdio>
#include <string>

// The text with its control characters made visible, so a name cannot move the cursor, end
// a line or send the terminal a command: LF, CR and TAB as \n, \r and \t; the other control
// bytes (0x00-0x1F, 0x7F) and the two bytes of each control character U+0080-U+009F as \xHH
// (lower-case hex). Every other byte, a backslash among them, stays as it is.
std::string EscapeControls(const std::string& text);

// The text, its control characters escaped, then a line end and a flush.
void PrintLine(std::FILE* stream, const std::string& text);
// A line of the tool's own on standard error (not a result line), named as its neighbours
// name theirs: "ostrilan: " and the text.
void PrintError(const std::string& text);
