#pragma once
// What the window tests and the program tests both check a batch with: result lines by
// their ending, and a small tree for a batch over paths named one by one.
#include <string>
#include <vector>

#include "platform/fs.h"
#include "tests/support/test_files.h"

inline bool EndsWith(const std::string& line, const std::string& suffix) {
    return line.size() >= suffix.size() && line.compare(line.size() - suffix.size(), suffix.size(), suffix) == 0;
}

inline int CountEnding(const std::vector<std::string>& lines, const std::string& suffix) {
    int count = 0;
    for (const std::string& line : lines) count += EndsWith(line, suffix) ? 1 : 0;
    return count;
}

// A file and a folder holding a file (the paths a batch is given), and a file beside them
// that the batch must leave as it is; each with content of its own.
struct NamedPathsTree {
    explicit NamedPathsTree(const ScratchDir& dir)
        : sub(dir.MakeFolder("sub")),
          a(dir.File("a.txt")),
          b(platform::JoinPath(sub, "b.txt")),
          c(dir.File("c.txt")),
          alpha(TextBytes(3000, 4)),
          beta(RandomBytes(9000, 5)),
          gamma(TextBytes(500, 6)) {
        WriteBytes(a, alpha);
        WriteBytes(b, beta);
        WriteBytes(c, gamma);
    }

    const std::string sub, a, b, c;
    const Bytes alpha, beta, gamma;
};
