// What the file picker hands back: the paths of a selection as the system leaves them in the
// name buffer, and the form of the name structure it gives the system.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/wide_win.h"
#include "ui/file_dialog_ex.h"

namespace {

struct SelectionCase {
    const char* name;
    std::string buffer;  // as the system writes it (in UTF-8 here), zeros included
    bool multiSelect;
    std::vector<std::string> paths;
};

void PrintTo(const SelectionCase& c, std::ostream* os) { *os << c.name; }

class PickerSelection : public testing::TestWithParam<SelectionCase> {};

TEST_P(PickerSelection, GivesEveryPathInOrder) {
    const SelectionCase& c = GetParam();
    CFileDialogEx picker(true, "All File", nullptr, c.multiSelect ? OFN_ALLOWMULTISELECT : 0, "All Files (*.*)|*.*||",
                         nullptr);
    std::wstring buffer = platform::ToWide(c.buffer);
    buffer.resize(buffer.size() + 2, L'\0');
    picker.m_ofn.lpstrFile = buffer.data();
    picker.m_ofn.nMaxFile = static_cast<DWORD>(buffer.size());

    std::vector<std::string> paths;
    for (const wchar_t* position = picker.GetStartPosition(); position != nullptr && paths.size() < 10;)
        paths.push_back(picker.GetNextPathName(position));
    EXPECT_EQ(paths, c.paths);
    EXPECT_EQ(picker.GetPathName(), c.paths.empty() ? std::string() : c.paths.front());
}

const SelectionCase SELECTION_CASES[] = {
    {"OneFile", std::string("C:\\data\\a.txt\0", 14), true, {"C:\\data\\a.txt"}},
    {"SeveralFiles", std::string("C:\\data\0a.txt\0b c.txt\0", 22), true, {"C:\\data\\a.txt", "C:\\data\\b c.txt"}},
    {"SeveralAtTheRoot", std::string("C:\\\0a.txt\0b.txt\0", 16), true, {"C:\\a.txt", "C:\\b.txt"}},
    {"ChineseNames", std::string("C:\\文\0密.txt\0", 15), true, {"C:\\文\\密.txt"}},
    // A folder whose last character's second byte in code page 936 is the backslash's.
    {"FolderEndingInTrailByte5C", std::string("C:\\乗\0a.txt\0", 13), true, {"C:\\乗\\a.txt"}},
    // Names the code page cannot hold: kana, Hangul, Greek, the euro and a character outside the basic plane.
    {"NamesOutsideTheCodePage", std::string("C:\\かな\0한국 €.txt\0Ωμέγα 😀.txt\0", 45), true,
     {"C:\\かな\\한국 €.txt", "C:\\かな\\Ωμέγα 😀.txt"}},
    {"PathPastMaxPath", "C:\\" + std::string(300, 'd') + "\\" + std::string(200, 'n') + std::string(1, '\0'), true,
     {"C:\\" + std::string(300, 'd') + "\\" + std::string(200, 'n')}},
    {"SingleSelection", std::string("C:\\data\\a.txt\0", 14), false, {"C:\\data\\a.txt"}},
    {"Nothing", std::string(), true, {}},
};

INSTANTIATE_TEST_SUITE_P(Cases, PickerSelection, testing::ValuesIn(SELECTION_CASES),
                         [](const testing::TestParamInfo<SelectionCase>& info) { return info.param.name; });

TEST(PickerStructure, TheSystemGetsTheLongFormOnNtFive) {
    OSVERSIONINFOW version = {};
    version.dwOSVersionInfoSize = sizeof(version);
    ASSERT_TRUE(GetVersionExW(&version));
    const bool expected = version.dwPlatformId == VER_PLATFORM_WIN32_NT && version.dwMajorVersion >= 5;
    EXPECT_EQ(CFileDialogEx::IsWin2000OrLater(), expected);
    EXPECT_TRUE(expected) << "Wine and every supported Windows report NT 5 or later";
}

}  // namespace
