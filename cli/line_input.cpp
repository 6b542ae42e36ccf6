/*
 * Reads standard input byte by byte up to a line feed, then strips the line end.
 */
#include "cli/line_input.h"

#include <cstdio>

void RemoveLineEnd(std::string& line) {
    if (line.empty() || line.back() != '\n') return;
    line.pop_back();
    if (!line.empty() && line.back() == '\r') line.pop_back();
}

bool ReadStdinLine(std::string& line) {
    line.clear();
    int c = 0;
    while ((c = std::getchar()) != EOF) {
        line.push_back(static_cast<char>(c));
        if (c == '\n') break;
    }
    // A blank line still holds its LF here, so it counts as read.
    if (line.empty()) return false;
    RemoveLineEnd(line);
    return true;
}
