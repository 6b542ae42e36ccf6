/*
 * Lists scratch folders through platform::DirectorySearch and checks names, paths and kinds, the
 * result for a missing folder, and a restart halfway. List runs a whole search into a vector of
 * Seen records, and Names reduces those to names for comparison. A search goes Start, then Next
 * before each entry is read, until Next returns false.
 */
#include "platform/dir_search.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "platform/file.h"
#include "platform/fs.h"
#include "tests/support/test_files.h"

namespace {

struct Seen {
    std::string name;
    std::string path;
    bool isFolder;
    bool isDots;
};

// A failed Start gives an empty list, which differs from an empty folder: that still lists "." and
// "..".
std::vector<Seen> List(const std::string& folder) {
    std::vector<Seen> seen;
    platform::DirectorySearch search;
    if (!search.Start(folder)) return seen;
    while (search.Next()) seen.push_back({search.Name(), search.Path(), search.IsFolder(), search.IsDots()});
    return seen;
}

std::vector<std::string> Names(const std::vector<Seen>& seen) {
    std::vector<std::string> names;
    for (const Seen& entry : seen) names.push_back(entry.name);
    return names;
}

}  // namespace

TEST(DirectorySearch, ListsFilesFoldersAndDotsWithOrWithoutATrailingSeparator) {
    ScratchDir dir;
    WriteText(dir.File("b"), "x");
    WriteText(dir.File("a"), "x");
    dir.MakeFolder("c");
    for (const std::string& folder : {dir.Path(), dir.Path() + platform::PATH_SEPARATOR}) {
        std::vector<Seen> seen = List(folder);
        // Sorted here because the test makes no demand on the order in which the search delivers
        // entries.
        std::sort(seen.begin(), seen.end(), [](const Seen& x, const Seen& y) { return x.name < y.name; });
        ASSERT_EQ(Names(seen), (std::vector<std::string>{".", "..", "a", "b", "c"})) << folder;
        for (const Seen& entry : seen) {
            const bool dots = entry.name == "." || entry.name == "..";
            EXPECT_EQ(entry.isDots, dots) << entry.name;
            EXPECT_EQ(entry.isFolder, dots || entry.name == "c") << entry.name;
            // The expected path is built from the folder without its trailing separator, so the
            // second pass fails if the search doubles the separator.
            EXPECT_EQ(entry.path, platform::JoinPath(dir.Path(), entry.name));
        }
    }
}

TEST(DirectorySearch, AMissingFolderHasNoEntries) {
    ScratchDir dir;
    platform::DirectorySearch search;
    EXPECT_FALSE(search.Start(dir.File("missing")));
    // After a failed Start the search must still answer: no next entry, an empty name and no
    // folder.
    EXPECT_FALSE(search.Next());
    EXPECT_EQ(search.Name(), "");
    EXPECT_FALSE(search.IsFolder());
}

TEST(DirectorySearch, ChineseNamesComeBackAsTheSameBytes) {
    ScratchDir dir;
    // Bytes in the system code page: GBK on Windows, UTF-8 natively.
    const std::string name = "大文件加密乗.txt";
    const std::string path = platform::JoinPath(dir.Path(), name);
    platform::File file;
    ASSERT_TRUE(file.Open(path, platform::OpenMode::Create));
    ASSERT_TRUE(file.Write("abc", 3));
    ASSERT_TRUE(file.Close());

    const std::vector<std::string> names = Names(List(dir.Path()));
    EXPECT_NE(std::find(names.begin(), names.end(), name), names.end());
    EXPECT_EQ(platform::FileLength(path), 3);
}

TEST(DirectorySearch, StartingAgainBeginsAfresh) {
    ScratchDir dir;
    WriteText(dir.File("only"), "x");
    platform::DirectorySearch search;
    ASSERT_TRUE(search.Start(dir.Path()));
    ASSERT_TRUE(search.Next());
    // One entry has already been taken, so a search that merely carried on would count two below
    // instead of three.
    ASSERT_TRUE(search.Start(dir.Path()));
    size_t count = 0;
    while (search.Next()) ++count;
    // The three are ".", ".." and "only".
    EXPECT_EQ(count, 3u);
    EXPECT_FALSE(search.Next());
}
