/*
 * Checks the path helpers, whole-file operations, attributes, times, generated names and folder
 * identity of platform/fs.h and platform/folder_identity.h against real files in scratch folders.
 * Most tests pair a success with the matching failure on a missing path, and then check that the
 * failure left existing data alone. The tables carry their expected values beside the input, and
 * each failure message names the path concerned.
 */
#include "platform/fs.h"

#include <gtest/gtest.h>

#include <iostream>

#include "platform/folder_identity.h"
#include "tests/support/test_files.h"

namespace {

// Expected paths are built with this so that the same tables hold whichever separator the platform
// uses.
const std::string SEP(1, platform::PATH_SEPARATOR);

// path is folder or lies below it, by the folders' identities.
bool IsWithinFolder(const std::string& path, const std::string& folder) {
    // The validity check makes a folder that does not exist contain nothing, not even itself, as
    // the last case of the table below expects.
    const platform::FileIdentity outer = platform::IdentityOf(folder);
    return outer.valid && platform::PassesThrough(platform::FolderChain(path), outer);
}

}  // namespace

TEST(Paths, JoinAddsOneSeparator) {
    // An empty folder must give the bare name: a separator in front would turn the relative "b"
    // into a path from the root.
    struct Case {
        std::string folder, name, joined;
    } cases[] = {
        {"a", "b", "a" + SEP + "b"},
        {"a" + SEP, "b", "a" + SEP + "b"},
        {"", "b", "b"},
    };
    for (const Case& c : cases) EXPECT_EQ(platform::JoinPath(c.folder, c.name), c.joined) << c.folder;
    EXPECT_TRUE(platform::EndsWithSeparator("a" + SEP));
    EXPECT_FALSE(platform::EndsWithSeparator("a"));
    EXPECT_FALSE(platform::EndsWithSeparator(""));
}

TEST(Paths, LastSeparatorFindsTheLastOne) {
    const size_t NONE = std::string::npos;
    // Results are zero-based indexes. In "a", separator, "b", separator, "c.txt" the last
    // separator is at 3, and a trailing separator counts like any other.
    struct Case {
        std::string path;
        size_t separator;
    } cases[] = {
        {"", NONE},
        {"name.txt", NONE},
        {SEP, 0},
        {SEP + "a", 0},
        {"a" + SEP + "b" + SEP + "c.txt", 3},
        {"a" + SEP + "b" + SEP, 3},
    };
    for (const Case& c : cases) EXPECT_EQ(platform::LastSeparator(c.path), c.separator) << c.path;
}

TEST(Paths, LengthAndKindOfFilesFoldersAndMissingPaths) {
    ScratchDir dir;
    WriteBytes(dir.File("file"), RandomBytes(1000, 1));
    WriteBytes(dir.File("empty"), {});
    const std::string folder = dir.MakeFolder("folder");
    // FileLength gives -1 both for a folder and for a missing path, so only FileExists and
    // IsFolder tell them apart; an empty file gives 0.
    struct Case {
        std::string path;
        int64_t length;
        bool exists, isFolder;
    } cases[] = {
        {dir.File("file"), 1000, true, false},
        {dir.File("empty"), 0, true, false},
        {folder, -1, true, true},
        {dir.File("missing"), -1, false, false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(platform::FileLength(c.path), c.length) << c.path;
        EXPECT_EQ(platform::FileExists(c.path), c.exists) << c.path;
        EXPECT_EQ(platform::IsFolder(c.path), c.isFolder) << c.path;
    }
}

TEST(Paths, RenameOverReplacesAnExistingFile) {
    ScratchDir dir;
    const std::string from = dir.File("new.enc");
    const std::string to = dir.File("old");
    WriteText(from, "new content");
    // The old text is longer than the new, so leftover bytes would show if the content were
    // overwritten instead of replaced.
    WriteText(to, "old content that is longer");
    ASSERT_TRUE(platform::RenameOver(from, to));
    EXPECT_FALSE(platform::FileExists(from));
    EXPECT_EQ(ReadText(to), "new content");
    EXPECT_FALSE(platform::RenameOver(dir.File("missing"), to));
    // 11 is the length of "new content", left by the successful rename above.
    EXPECT_EQ(platform::FileLength(to), 11) << "a failed rename leaves the destination alone";
}

TEST(Paths, CopyFileOverReplacesTheDestinationAndKeepsTheSource) {
    ScratchDir dir;
    // 1048593 bytes: the odd 17 beyond one mebibyte mean that a copy made in power-of-two blocks
    // must also handle a partial last one.
    const Bytes content = RandomBytes(1024 * 1024 + 17, 7);
    WriteBytes(dir.File("source"), content);
    WriteText(dir.File("copy"), "stale");
    ASSERT_TRUE(platform::CopyFileOver(dir.File("source"), dir.File("copy")));
    EXPECT_EQ(ReadBytes(dir.File("copy")), content);
    EXPECT_EQ(ReadBytes(dir.File("source")), content);
    EXPECT_FALSE(platform::CopyFileOver(dir.File("missing"), dir.File("copy")));
}

TEST(Paths, CopyFileOverItselfFailsAndKeepsTheData) {
    ScratchDir dir;
    WriteText(dir.File("file"), "precious");
    EXPECT_FALSE(platform::CopyFileOver(dir.File("file"), dir.File("file")));
    // All 8 bytes of "precious" remain, so the destination was not emptied before the copy was
    // refused.
    EXPECT_EQ(platform::FileLength(dir.File("file")), 8);
}

TEST(Paths, RemoveFileDeletesOnlyWhatIsThere) {
    ScratchDir dir;
    WriteText(dir.File("doomed"), "x");
    EXPECT_TRUE(platform::RemoveFile(dir.File("doomed")));
    EXPECT_FALSE(platform::FileExists(dir.File("doomed")));
    // Removing a file that is already gone is reported as a failure, not as success.
    EXPECT_FALSE(platform::RemoveFile(dir.File("doomed")));
}

TEST(Attributes, ReadOnlyIsSetAndCleared) {
    ScratchDir dir;
    const std::string path = dir.File("file");
    WriteText(path, "x");
    EXPECT_FALSE(platform::IsReadOnly(path));
    ASSERT_TRUE(platform::SetReadOnly(path));
    EXPECT_TRUE(platform::IsReadOnly(path));
    ASSERT_TRUE(platform::ClearReadOnly(path));
    EXPECT_FALSE(platform::IsReadOnly(path));
    EXPECT_FALSE(platform::SetReadOnly(dir.File("missing")));
    EXPECT_FALSE(platform::ClearReadOnly(dir.File("missing")));
    // False here does not mean writable: a missing file also answers false, so callers that need
    // to know must check existence separately.
    EXPECT_FALSE(platform::IsReadOnly(dir.File("missing")));
}

// Creation is compared only where the platform keeps it (not natively, not on
// Wine over a Linux file system); access and write times must always round-trip.
TEST(Times, WrittenTimesReadBackEvenOnAReadOnlyFile) {
    ScratchDir dir;
    const std::string path = dir.File("file");
    WriteText(path, "x");
    const platform::FileTimes original = platform::ReadFileTimes(path);
    ASSERT_TRUE(original.valid);
    ASSERT_NE(original.lastWrite, 0u);

    platform::FileTimes older = original;
    // Each time moves back by a different amount, so a value written to the wrong field cannot
    // pass unnoticed.
    older.lastAccess = original.lastAccess - 12345670000ull;
    older.lastWrite = original.lastWrite - 98765430000ull;
    // A creation time of 0 is left alone, since subtracting from an unsigned zero would wrap round
    // to a huge value.
    if (original.creation != 0) older.creation = original.creation - 55555550000ull;
    // Set before the times are written, because WriteFileTimes has to work on a read-only file
    // too.
    ASSERT_TRUE(platform::SetReadOnly(path));
    ASSERT_TRUE(platform::WriteFileTimes(path, older));

    const platform::FileTimes readBack = platform::ReadFileTimes(path);
    ASSERT_TRUE(readBack.valid);
    EXPECT_EQ(readBack.lastAccess, older.lastAccess);
    EXPECT_EQ(readBack.lastWrite, older.lastWrite);
    if (platform::KeepsCreationTime(path)) {
        EXPECT_EQ(readBack.creation, older.creation);
    } else {
        std::cout << "[ note ] creation time not kept here; not compared\n";
    }
}

TEST(Times, FoldersHaveTimesAndMissingPathsDoNot) {
    ScratchDir dir;
    EXPECT_TRUE(platform::ReadFileTimes(dir.MakeFolder("folder")).valid);
    const platform::FileTimes missing = platform::ReadFileTimes(dir.File("missing"));
    EXPECT_FALSE(missing.valid);
    // The times passed are those of an existing folder, so the refusal comes from the missing
    // target; the next line reverses this, with a good target and invalid times.
    EXPECT_FALSE(platform::WriteFileTimes(dir.File("missing"), platform::ReadFileTimes(dir.Path())));
    EXPECT_FALSE(platform::WriteFileTimes(dir.Path(), missing)) << "invalid times are not written";
}

TEST(OwnNames, AreKnownByMarkDigitsAndKind) {
    const std::string name = platform::NewOwnName("tmp");
    EXPECT_TRUE(platform::IsOwnName(name, "tmp"));
    EXPECT_FALSE(platform::IsOwnName(name, "journal"));
    // Two names of the same kind made in a row must differ.
    EXPECT_NE(name, platform::NewOwnName("tmp"));
    // Apart from the ordinary first name, each one breaks a single rule: the kind cut short, "g"
    // as a digit, capital digits, text before the mark, no digits at all.
    for (const char* other : {"a.txt.enc", ".ostrilan-0123456789abcdef.tm", ".ostrilan-0123456789abcdeg.tmp",
                              ".ostrilan-0123456789ABCDEF.tmp", "x.ostrilan-0123456789abcdef.tmp", ".ostrilan-.tmp"})
        EXPECT_FALSE(platform::IsOwnName(other, "tmp")) << other;
    // The same shape with nothing broken is accepted, so the refusals above come from those
    // differences and not from the digits being made up.
    EXPECT_TRUE(platform::IsOwnName(".ostrilan-0123456789abcdef.tmp", "tmp"));
}

// Within by what the folders are: a sibling whose name begins with the folder's is not in it,
// the folder's parent is not, a path below it that does not exist yet is.
TEST(FolderIdentity, WithinIsTheFolderOrBelowItAndNothingElse) {
    ScratchDir dir;
    const std::string folder = dir.MakeFolder("refused");
    const std::string below = dir.MakeFolder("refused" + SEP + "inner");
    const std::string sibling = dir.MakeFolder("refused-not");
    // In the case with "..", the path climbs from refused/inner to the scratch folder and down
    // into refused-not. Its text begins with the refused folder, yet it ends outside, so comparing
    // prefixes would give the wrong answer.
    struct Case {
        std::string path, folder;
        bool within;
    } cases[] = {
        {folder, folder, true},
        {folder + SEP, folder, true},
        {below, folder, true},
        {below + SEP + "not-yet" + SEP + "deeper", folder, true},
        {below + SEP + ".." + SEP + ".." + SEP + "refused-not", folder, false},
        {sibling, folder, false},
        {dir.Path(), folder, false},
        {folder, dir.Path(), true},
        {folder, dir.File("missing"), false},
        {dir.File("missing"), dir.File("missing"), false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(IsWithinFolder(c.path, c.folder), c.within) << c.path << " in " << c.folder;
}
