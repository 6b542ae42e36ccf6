// What the file picker hands back: the paths of a selection as the system leaves them in the
// name buffer, and the form of the name structure it gives the system.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ui/file_dialog_ex.h"

namespace {

struct SelectionCase {
    const char* name;
    std::string buffer;  // as the system writes it, zeros included
    bool multiSelect;
    std::vector<std::string> paths;
};

void PrintTo(const SelectionCase& c, std::ostream* os) { *os << c.name; }

class PickerSelection : public testing::TestWithParam<SelectionCase> {};

TEST_P(PickerSelection, GivesEveryPathInOrder) {
    const SelectionCase& c = GetParam();
    CFileDialogEx picker(true, "All File", nullptr, c.multiSelect ? OFN_ALLOWMULTISELECT : 0, "All Files (*.*)|*.*||",
                         nullptr);
    std::vector<char> buffer(c.buffer.begin(), c.buffer.end());
    buffer.resize(buffer.size() + 2, '\0');
    picker.m_ofn.lpstrFile = buffer.data();
    picker.m_ofn.nMaxFile = static_cast<DWORD>(buffer.size());

    std::vector<std::string> paths;
    for (const char* position = picker.GetStartPosition(); position != nullptr && paths.size() < 10;)
        paths.push_back(picker.GetNextPathName(position));
    EXPECT_EQ(paths, c.paths);
    EXPECT_EQ(picker.GetPathName(), c.paths.empty() ? std::string() : c.paths.front());
}

const SelectionCase SELECTION_CASES[] = {
    {"OneFile", std::string("C:\\data\\a.txt\0", 14), true, {"C:\\data\\a.txt"}},
    {"SeveralFiles", std::string("C:\\data\0a.txt\0b c.txt\0", 22), true, {"C:\\data\\a.txt", "C:\\data\\b c.txt"}},
    {"SeveralAtTheRoot", std::string("C:\\\0a.txt\0b.txt\0", 16), true, {"C:\\a.txt", "C:\\b.txt"}},
    {"ChineseNames", std::string("C:\\\xCE\xC4\0\xC3\xDC.txt\0", 12), true, {"C:\\\xCE\xC4\\\xC3\xDC.txt"}},
    // A folder whose last character's second byte is the backslash's.
    {"FolderEndingInTrailByte5C", std::string("C:\\\x81\x5C\0a.txt\0", 12), true, {"C:\\\x81\x5C\\a.txt"}},
    {"SingleSelection", std::string("C:\\data\\a.txt\0", 14), false, {"C:\\data\\a.txt"}},
    {"Nothing", std::string(), true, {}},
};

INSTANTIATE_TEST_SUITE_P(Cases, PickerSelection, testing::ValuesIn(SELECTION_CASES),
                         [](const testing::TestParamInfo<SelectionCase>& info) { return info.param.name; });

TEST(PickerStructure, TheSystemGetsTheLongFormOnNtFive) {
    OSVERSIONINFOA version = {};
    version.dwOSVersionInfoSize = sizeof(version);
    ASSERT_TRUE(GetVersionExA(&version));
    const bool expected = version.dwPlatformId == VER_PLATFORM_WIN32_NT && version.dwMajorVersion >= 5;
    EXPECT_EQ(CFileDialogEx::IsWin2000OrLater(), expected);
    EXPECT_TRUE(expected) << "Wine and every supported Windows report NT 5 or later";
}

}  // namespace
