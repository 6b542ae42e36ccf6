/*
 * Builds a folder tree with difficult names and long paths, and later checks that its files are as
 * they were made. The constructor makes everything through Folder and Add, which record each path
 * in m_folders and m_files. ExpectUnchanged and TopFileNames work from those records, not from a
 * listing of the disk, and the destructor uses them to take the tree down.
 */
#include "tests/support/name_tree.h"

#include <gtest/gtest.h>

#include "platform/text_codec.h"

namespace {

const char* const SAMPLE_NAMES[] = {
    "中文 文件.txt", "日本語 かな カナ.txt", "한국어 파일.txt", "Ελληνικά αρχείο.txt", "emoji 😀🎉.txt",
    "price €100.txt", "乗 嘰 trail5C.txt"};

// The characters of a UTF-8 text, each as its own string.
std::vector<std::string> Characters(const std::string& utf8) {
    std::vector<std::string> characters;
    for (size_t i = 0; i < utf8.size();) {
        const unsigned char lead = static_cast<unsigned char>(utf8[i]);
        // The lead byte gives the length: "€" starts with 0xE2 and takes 3 bytes. The text must be
        // valid UTF-8, as continuation bytes are not checked.
        const size_t length = lead < 0x80 ? 1 : lead < 0xE0 ? 2 : lead < 0xF0 ? 3 : 4;
        characters.push_back(utf8.substr(i, length));
        i += length;
    }
    return characters;
}

}  // namespace

size_t Utf16Length(const std::string& utf8) {
    size_t units = 0;
    // A character of 4 UTF-8 bytes lies outside the basic plane and needs a surrogate pair, so "😀"
    // counts 2.
    for (const std::string& character : Characters(utf8)) units += character.size() == 4 ? 2 : 1;
    return units;
}

namespace {

// A name of more than 200 characters that still fits the 255 bytes a Linux name may have.
std::string LongName(const std::string& tag) { return tag + " 长 한 " + std::string(200, 'l') + ".txt"; }

}  // namespace

std::string InCodePage936(const std::string& utf8) {
    std::string bytes;
    for (const std::string& character : Characters(utf8)) bytes += platform::Utf8ToCp936(character).value_or("?");
    return bytes;
}

CNameTree::CNameTree(const std::string& root, bool large) : m_root(root) {
    // Raised for each file, so contents differ; the sample names get 3100, 3200 and so on up to
    // 3700 bytes.
    uint32_t seed = 1;
    for (const char* name : SAMPLE_NAMES) {
        Add(platform::JoinPath(root, name), TextBytes(3000 + 100 * seed, seed));
        ++seed;
    }
    Add(platform::JoinPath(root, LongName("top")), RandomBytes(1000, seed++));

    const std::string inner = Folder(root, "子目录 サブ 😀 Ωμέγα");
    Add(platform::JoinPath(inner, "里面 乗嘰 €.dat"), TextBytes(7000, seed++));
    if (large) Add(platform::JoinPath(inner, "大 大きい 큰 😀.big"), TextBytes(static_cast<size_t>(30485760) + 99, seed++));

    // Folders of long names until a file's path is exactly 300, then 1000 characters long.
    std::string deep = Folder(inner, LongName("folder"));
    for (size_t length : {300u, 1000u}) {
        while (length - Utf16Length(deep) - 1 > 200) deep = Folder(deep, std::string(180, 'd') + " 深 😀");
        const std::string start = "末 😀 ";
        const std::string path = platform::JoinPath(deep, start + std::string(length - Utf16Length(deep) - 1 - Utf16Length(start), 'e'));
        EXPECT_EQ(Utf16Length(path), length);
        Add(path, TextBytes(2000, seed++));
    }
}

CNameTree::~CNameTree() {
    for (const NameTreeFile& file : m_files) platform::RemoveFile(file.path);
    // Parents were recorded first, so the reverse order empties each folder before its own
    // removal.
    for (auto folder = m_folders.rbegin(); folder != m_folders.rend(); ++folder) RemoveOneFolder(*folder);
}

std::string CNameTree::Folder(const std::string& parent, const std::string& name) {
    const std::string path = platform::JoinPath(parent, name);
    EXPECT_TRUE(MakeOneFolder(path)) << path;
    m_folders.push_back(path);
    return path;
}

void CNameTree::Add(const std::string& path, Bytes content) {
    WriteBytes(path, content);
    // Written first, then aged by one day (last access by three), so a later rewrite shows in the
    // last write time. The times kept are those read back from the disk.
    const platform::FileTimes times = AgeFileTimes(path, 86400, 3 * 86400);
    m_files.push_back(NameTreeFile{path, std::move(content), times});
}

std::vector<std::string> CNameTree::TopFileNames() const {
    std::vector<std::string> names;
    for (const NameTreeFile& file : m_files) {
        const size_t separator = platform::LastSeparator(file.path);
        // Only a file directly in root has its last separator where root ends; one in a subfolder
        // has it further on.
        if (file.path.compare(0, separator, m_root) == 0 && separator == m_root.size())
            names.push_back(file.path.substr(separator + 1));
    }
    return names;
}

void CNameTree::ExpectUnchanged() const {
    for (const NameTreeFile& file : m_files) {
        // Compared inside EXPECT_TRUE, so a failure prints the path and not megabytes of content.
        EXPECT_TRUE(ReadBytes(file.path) == file.content) << file.path;
        EXPECT_EQ(platform::ReadFileTimes(file.path).lastWrite, file.times.lastWrite) << file.path;
    }
}
