// Two copies of the tool at work at once, as one user: on the same tree and on two trees.
// Every line each prints is true, and every file comes back byte for byte.
#include <gtest/gtest.h>

#include <stdlib.h>

#include <algorithm>
#include <fstream>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "jobs/crypt_jobs.h"
#include "tests/support/child_process.h"
#include "tests/support/test_files.h"

namespace {

const char PASSWORD_LINE[] = "two-copies\n";
const int ROUNDS = 3;
const std::string WAITING_LINE = std::string("ostrilan: ") + STATUS_WAITING_FOR_OTHER_COPY;

std::vector<std::string> LinesOf(const std::string& path) {
    std::vector<std::string> lines;
    std::ifstream in(path);
    for (std::string line; std::getline(in, line);)
        if (!line.empty()) lines.push_back(line);
    return lines;
}

class TwoCopiesTest : public ::testing::Test {
protected:
    void SetUp() override { setenv("XDG_STATE_HOME", m_state.Path().c_str(), 1); }

    // A tree of small files, one at a chunk boundary, and two pairs of large ones, each pair
    // next to each other in the walk (their heads in flight together).
    std::map<std::string, Bytes> MakeTree(const std::string& root) {
        std::map<std::string, Bytes> tree;
        const size_t sizes[] = {1, 179200, 250000, static_cast<size_t>(LARGE_FILE_SIZE) + 7,
                                static_cast<size_t>(LARGE_FILE_SIZE) + 9};
        for (size_t i = 0; i < 2 * std::size(sizes); ++i) {
            const size_t size = sizes[i % std::size(sizes)] + i;
            const std::string path = platform::JoinPath(root, "file" + std::to_string(i));
            tree[path] = TextBytes(size, static_cast<uint32_t>(i));
            WriteBytes(path, tree[path]);
        }
        return tree;
    }

    struct Run {
        std::string out;
        std::string err;
        std::unique_ptr<CChildProcess> process;
    };

    // Starts one tool per folder at the same moment, waits for all, and returns each one's lines.
    std::vector<std::vector<std::string>> RunTogether(const char* action, const std::vector<std::string>& folders) {
        std::vector<Run> runs(folders.size());
        for (size_t i = 0; i < folders.size(); ++i) {
            runs[i].out = m_output.File("out" + std::to_string(i));
            runs[i].err = m_output.File("err" + std::to_string(i));
            runs[i].process = std::make_unique<CChildProcess>(
                OSTRILAN_TOOL, std::vector<std::string>{action, "--password-stdin", folders[i]}, PASSWORD_LINE, runs[i].out,
                runs[i].err);
        }
        std::vector<std::vector<std::string>> lines;
        for (Run& run : runs) {
            const int status = run.process->Wait();
            EXPECT_TRUE(status == 0 || status == 1) << action << ": status " << status;
            std::vector<std::string> all = LinesOf(run.out);
            for (const std::string& line : LinesOf(run.err)) all.push_back(line);
            lines.push_back(all);
        }
        return lines;
    }

    // How many lines of all the runs end with the file's path and the suffix.
    static int Count(const std::vector<std::vector<std::string>>& runs, const std::string& line) {
        int count = 0;
        for (const auto& lines : runs)
            for (const std::string& each : lines) count += each == line;
        return count;
    }

    ScratchDir m_state;
    ScratchDir m_output;
    ScratchDir m_files;
};

TEST_F(TwoCopiesTest, OnTheSameTreeEachFileIsDoneOnceAndTheOtherCopySaysSo) {
    const std::string root = m_files.MakeFolder("tree");
    const std::map<std::string, Bytes> tree = MakeTree(root);
    for (int round = 0; round < ROUNDS; ++round) {
        SCOPED_TRACE(round);
        const auto sealed = RunTogether("encrypt", {root, root});
        for (const auto& [path, plain] : tree) {
            EXPECT_EQ(1, Count(sealed, path + SUFFIX_ENCRYPTED)) << path;
            EXPECT_EQ(1, Count(sealed, path + SUFFIX_ALREADY_ENCRYPTED)) << path;
            EXPECT_FALSE(ReadBytes(path) == plain) << path;
        }
        const auto opened = RunTogether("decrypt", {root, root});
        for (const auto& [path, plain] : tree) {
            EXPECT_EQ(1, Count(opened, path + SUFFIX_DECRYPTED)) << path;
            EXPECT_EQ(1, Count(opened, path + SUFFIX_NOT_ENCRYPTED)) << path;
            EXPECT_TRUE(ReadBytes(path) == plain) << path;
        }
        EXPECT_EQ(tree.size(), NamesIn(root).size());
    }
    EXPECT_EQ(std::vector<std::string>(), OwnFilesIn(platform::JoinPath(m_state.Path(), "ostrilan")));
}

TEST_F(TwoCopiesTest, OnTwoTreesBothFinishEveryFile) {
    const std::string first = m_files.MakeFolder("first");
    const std::string second = m_files.MakeFolder("second");
    std::map<std::string, Bytes> files = MakeTree(first);
    for (auto& entry : MakeTree(second)) files.insert(entry);
    for (int round = 0; round < ROUNDS; ++round) {
        SCOPED_TRACE(round);
        const auto sealed = RunTogether("encrypt", {first, second});
        for (const auto& [path, plain] : files) EXPECT_EQ(1, Count(sealed, path + SUFFIX_ENCRYPTED)) << path;
        const auto opened = RunTogether("decrypt", {first, second});
        for (const auto& [path, plain] : files) {
            EXPECT_EQ(1, Count(opened, path + SUFFIX_DECRYPTED)) << path;
            EXPECT_TRUE(ReadBytes(path) == plain) << path;
        }
        // Its lines, and at most once that it waits for the other copy.
        for (const auto& lines : sealed) {
            const size_t waited = std::count(lines.begin(), lines.end(), WAITING_LINE);
            EXPECT_LE(waited, 1u);
            EXPECT_EQ(files.size() / 2 + 1 + waited, lines.size());
        }
    }
}

}  // namespace
