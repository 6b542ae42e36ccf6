// Behaviour only the Windows side has: sharing, other attributes, UTF-8 and long paths.
#include <windows.h>

#include <gtest/gtest.h>

#include <cctype>
#include <string>
#include <vector>

#include "platform/file.h"
#include "platform/folder_identity.h"
#include "platform/dir_search.h"
#include "platform/fs.h"
#include "platform/system.h"
#include "platform/wide_win.h"
#include "tests/support/held_file.h"
#include "tests/support/test_files.h"

TEST(WinFile, AFileHeldWithoutSharingCannotBeOpened) {
    ScratchDir dir;
    const std::string path = dir.File("held");
    WriteText(path, "x");
    // The 0 asks for no sharing at all, so any later open must fail while held is in scope,
    // whatever access it wants.
    CHeldFile held(path, 0);
    ASSERT_TRUE(held.IsHeld());
    for (platform::OpenMode mode : {platform::OpenMode::Read, platform::OpenMode::Update, platform::OpenMode::Create,
                                    platform::OpenMode::Append}) {
        platform::File file;
        EXPECT_FALSE(file.Open(path, mode));
        // Read straight after Open, before another Win32 call can replace the thread's error. It
        // also shows that a failed Open leaves the system's reason in place for its caller.
        EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_SHARING_VIOLATION));
    }
}

TEST(WinFile, AReaderLetsOthersReadAndWrite) {
    ScratchDir dir;
    const std::string path = dir.File("shared");
    WriteText(path, "x");
    platform::File reader;
    ASSERT_TRUE(reader.Open(path, platform::OpenMode::Read));
    platform::File writer;
    // Windows checks sharing both ways: the reader must have allowed writing when it opened, and
    // the writer must accept the read access already granted. The reader therefore has to stay
    // open here.
    EXPECT_TRUE(writer.Open(path, platform::OpenMode::Update));
}

TEST(WinAttributes, ReadOnlyKeepsTheOtherAttributes) {
    ScratchDir dir;
    const std::string path = dir.File("file");
    WriteText(path, "x");
    const std::wstring wide = platform::ToWide(path);
    const DWORD others = FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_ARCHIVE;
    ASSERT_TRUE(SetFileAttributesW(wide.c_str(), others));
    ASSERT_TRUE(platform::SetReadOnly(path));
    // Exact equality catches a bit that was added as well as one that was lost: hidden and archive
    // are 0x22, so this must be 0x23 and the clearing below must give 0x22 again.
    EXPECT_EQ(GetFileAttributesW(wide.c_str()), others | FILE_ATTRIBUTE_READONLY);
    ASSERT_TRUE(platform::ClearReadOnly(path));
    EXPECT_EQ(GetFileAttributesW(wide.c_str()), others);
}

// Paths are UTF-8 inside: no byte of a character is a separator, 乗 among them (its second
// byte in code page 936 is 0x5C, the backslash's).
TEST(WinPaths, LastSeparatorFindsTheLastSeparatorCharacter) {
    const std::string name = "乗";
    const size_t NONE = std::string::npos;
    struct Case {
        std::string path;
        // A byte offset, not a character index. In "C:\乗\" the first backslash is at 2, the
        // character fills bytes 3 to 5 and the last backslash is at 6; 😀 takes four bytes, which
        // moves the separator after it to 7.
        size_t separator;
    } cases[] = {
        {name, NONE},
        {name + name, NONE},
        {"C:\\" + name, 2},
        {"C:\\" + name + "\\", 6},
        {"C:\\" + name + "\\" + name + ".exe", 6},
        {"C:/" + name + "/" + name, 6},
        {"C:\\😀/b", 7},
        {"C:\\a/b", 4},
        {"C:/a\\b", 4},
    };
    for (const Case& c : cases) EXPECT_EQ(platform::LastSeparator(c.path), c.separator) << c.path;
    EXPECT_FALSE(platform::EndsWithSeparator("C:\\folder\\" + name));
    EXPECT_TRUE(platform::EndsWithSeparator("C:\\" + name + "\\"));
    EXPECT_EQ(platform::JoinPath("C:\\" + name, "a"), "C:\\" + name + "\\a");
}

TEST(WinPaths, FileSystemPathTakesTheLongFormOnlyWhereItIsNeeded) {
    const std::string longName(300, 'x');
    const std::wstring wideLong(300, L'x');
    struct Case {
        std::string path;
        std::wstring expected;
    } cases[] = {
        {"C:\\short\\名字", L"C:\\short\\\u540d\u5b57"},
        {"C:/short/a", L"C:/short/a"},
        {"C:\\" + longName, L"\\\\?\\C:\\" + wideLong},
        // The long form takes no '/', "." or "..": they are resolved first.
        {"C:/a/./b/../" + longName, L"\\\\?\\C:\\a\\" + wideLong},
        {"\\\\server\\share\\" + longName, L"\\\\?\\UNC\\server\\share\\" + wideLong},
        {"\\\\?\\C:\\" + longName, L"\\\\?\\C:\\" + wideLong},
    };
    for (const Case& c : cases) EXPECT_TRUE(platform::FileSystemPath(c.path) == c.expected) << c.path;
}

// Names the code page cannot hold and paths past the short limit reach the same files
// through every service.
TEST(WinPaths, EveryServiceReachesNamesOutsideTheCodePageAndLongPaths) {
    ScratchDir dir;
    std::string folder = dir.Path();
    while (folder.size() < 1000) {
        // Each level adds about 170 UTF-16 units, below the 255 a single name may have, so only
        // the whole path grows past the limit, from the second level at the latest.
        // CreateDirectoryW makes just the last folder of a path, so every level is created in
        // turn.
        folder = platform::JoinPath(folder, "かな 한국 Ωμέγα € 😀 乗嘰 " + std::string(150, 'd'));
        ASSERT_TRUE(CreateDirectoryW(platform::FileSystemPath(folder).c_str(), nullptr)) << folder.size();
    }
    const std::string path = platform::JoinPath(folder, "文件 😀.txt");
    WriteText(path, "content");
    EXPECT_TRUE(platform::FileExists(path));
    EXPECT_TRUE(platform::IsFolder(folder));
    EXPECT_EQ(platform::FileLength(path), 7);
    EXPECT_EQ(ReadText(path), "content");

    const std::string copy = platform::JoinPath(folder, "副本 €");
    ASSERT_TRUE(platform::CopyFileOver(path, copy));
    ASSERT_TRUE(platform::SetReadOnly(copy));
    EXPECT_TRUE(platform::IsReadOnly(copy));
    ASSERT_TRUE(platform::ClearReadOnly(copy));
    const platform::FileTimes times = AgeFileTimes(copy, 3600);
    ASSERT_TRUE(times.valid);
    EXPECT_EQ(platform::ReadFileTimes(copy).lastWrite, times.lastWrite);
    // The copy takes the place of the original, so one file is left and the search below must list
    // exactly path.
    ASSERT_TRUE(platform::RenameOver(copy, path));
    EXPECT_FALSE(platform::FileExists(copy));

    std::vector<std::string> names;
    platform::DirectorySearch search;
    ASSERT_TRUE(search.Start(folder));
    while (search.Next()) {
        if (!search.IsDots()) names.push_back(search.Path());
    }
    EXPECT_EQ(names, std::vector<std::string>{path});
    // The file goes first because RemoveDirectoryW takes only empty folders. The loop then works
    // from the deepest folder up, cutting the path at its last separator each time, and stops at
    // the scratch folder itself.
    ASSERT_TRUE(platform::RemoveFile(path));
    EXPECT_FALSE(platform::FileExists(path));
    // The scratch folder's own removal does not reach this deep.
    for (; folder.size() > dir.Path().size(); folder.erase(platform::LastSeparator(folder)))
        EXPECT_TRUE(RemoveDirectoryW(platform::FileSystemPath(folder).c_str())) << folder.size();
}

TEST(WinSystem, ErrorTextIsUtf8) {
    const std::string text = platform::ErrorText(ERROR_FILE_NOT_FOUND);
    // An empty text would pass the round trip below without proving anything.
    ASSERT_FALSE(text.empty());
    // Bytes of a code page would not survive the round trip through UTF-16.
    EXPECT_EQ(platform::FromWide(platform::ToWide(text)), text);
}

namespace {

// path is folder or lies below it, by the folders' identities.
bool IsWithinFolder(const std::string& path, const std::string& folder) {
    const platform::FileIdentity outer = platform::IdentityOf(folder);
    // outer.valid comes first, so a folder that cannot be identified contains nothing. The chain
    // has to include path itself, since a folder counts as within itself.
    return outer.valid && platform::PassesThrough(platform::FolderChain(path), outer);
}

}  // namespace

// The Windows folder is the same folder by any of its names: another letter case, a trailing
// separator and, under Wine, drive Z:'s path into the prefix.
TEST(WinFolderIdentity, TheWindowsFolderByItsOtherNames) {
    wchar_t wide[MAX_PATH] = {};
    ASSERT_NE(GetWindowsDirectoryW(wide, MAX_PATH), 0u);
    const std::string windows = platform::FromWide(wide);
    std::string lower = windows;
    for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    std::vector<std::string> names = {lower, windows + "\\", lower + "\\SYSTEM32", windows + "\\system32\\..\\fonts"};
    char prefix[MAX_PATH] = {};
    // The call returns 0 when the variable is not set, which skips the block and leaves the four
    // plain spellings.
    if (GetEnvironmentVariableA("WINEPREFIX", prefix, MAX_PATH) != 0) {
        // substr(3) drops the "C:\" of the Windows folder: with the prefix /p and C:\windows the
        // alias becomes Z:\p\drive_c\windows once the slashes are turned.
        std::string alias = std::string("Z:") + prefix + "/drive_c/" + windows.substr(3);
        for (char& c : alias) c = c == '/' ? '\\' : c;
        names.push_back(alias);
        names.push_back(alias + "\\system32");
        // The loop below tests the alias inside the Windows folder; this is the opposite
        // direction, so neither name may be favoured.
        EXPECT_TRUE(IsWithinFolder(windows, alias)) << alias;
    }
    for (const std::string& name : names) EXPECT_TRUE(IsWithinFolder(name, windows)) << name;
    EXPECT_FALSE(IsWithinFolder(windows.substr(0, 3), windows));
    // This name begins with the Windows folder's text but is not below it, so a comparison of text
    // prefixes would fail here. The line above checks that the drive's root, a parent, is not
    // within its child.
    EXPECT_FALSE(IsWithinFolder(windows + "-not", windows));
}
