#pragma once
// One line to a stream, out at once.
#include <cstdio>
#include <string>

// Every byte of text (a NUL among them too), a line end, then a flush.
void PrintLine(std::FILE* stream, const std::string& text);
