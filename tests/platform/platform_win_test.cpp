// Behaviour only the Windows side has: sharing, other attributes, code-page paths.
#include <windows.h>

#include <gtest/gtest.h>

#include "platform/file.h"
#include "platform/fs.h"
#include "tests/support/held_file.h"
#include "tests/support/test_files.h"

TEST(WinFile, AFileHeldWithoutSharingCannotBeOpened) {
    ScratchDir dir;
    const std::string path = dir.File("held");
    WriteText(path, "x");
    CHeldFile held(path, 0);
    ASSERT_TRUE(held.IsHeld());
    for (platform::OpenMode mode : {platform::OpenMode::Read, platform::OpenMode::Update, platform::OpenMode::Create,
                                    platform::OpenMode::Append}) {
        platform::File file;
        EXPECT_FALSE(file.Open(path, mode));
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
    EXPECT_TRUE(writer.Open(path, platform::OpenMode::Update));
}

TEST(WinAttributes, ReadOnlyKeepsTheOtherAttributes) {
    ScratchDir dir;
    const std::string path = dir.File("file");
    WriteText(path, "x");
    const DWORD others = FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_ARCHIVE;
    ASSERT_TRUE(SetFileAttributesA(path.c_str(), others));
    ASSERT_TRUE(platform::SetReadOnly(path));
    EXPECT_EQ(GetFileAttributesA(path.c_str()), others | FILE_ATTRIBUTE_READONLY);
    ASSERT_TRUE(platform::ClearReadOnly(path));
    EXPECT_EQ(GetFileAttributesA(path.c_str()), others);
}

TEST(WinPaths, ASeparatorByteInsideAChineseCharacterIsNoSeparator) {
    // The second byte of 乗 in GBK is 0x5C, the byte of a backslash.
    const std::string name = "乗";
    ASSERT_EQ(name.size(), 2u);
    ASSERT_EQ(name[1], '\\');
    EXPECT_FALSE(platform::EndsWithSeparator("C:\\folder\\" + name));
    EXPECT_EQ(platform::JoinPath("C:\\" + name, "a"), "C:\\" + name + "\\a");
    EXPECT_TRUE(platform::EndsWithSeparator("C:\\" + name + "\\"));
    EXPECT_TRUE(platform::EndsWithSeparator("C:/folder/"));
}

TEST(WinPaths, LastSeparatorStepsOverTheSecondByteOfAChineseCharacter) {
    const std::string name = "乗";  // second byte 0x5C, as above
    const size_t NONE = std::string::npos;
    struct Case {
        std::string path;
        size_t separator;
    } cases[] = {
        {name, NONE},
        {name + name, NONE},
        {"C:\\" + name, 2},
        {"C:\\" + name + "\\", 5},
        {"C:\\" + name + "\\" + name + ".exe", 5},
        {"C:/" + name + "/" + name, 5},
        {"C:\\a/b", 4},
        {"C:/a\\b", 4},
    };
    for (const Case& c : cases) EXPECT_EQ(platform::LastSeparator(c.path), c.separator) << c.path;
}
