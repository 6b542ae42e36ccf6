#pragma once
// A folder tree of the names a user has: Chinese, Japanese, Korean, Greek, characters outside
// the basic plane, "€", names whose code page 936 form holds the backslash's byte, names of
// 200+ characters, and files whose paths are 300 and 1000 characters long.
#include <string>
#include <vector>

#include "tests/support/test_files.h"

struct NameTreeFile {
    std::string path;
    Bytes content;
    platform::FileTimes times;  // as aged when made
};

class CNameTree {
public:
    // Makes the tree under root (an existing folder); `large` adds one file that takes the head job.
    CNameTree(const std::string& root, bool large);
    const std::vector<NameTreeFile>& Files() const { return m_files; }
    // The names of the top level, for a picker.
    std::vector<std::string> TopFileNames() const;
    // Checks every file's bytes and last write time against those it was made with.
    void ExpectUnchanged() const;
    // Removes the tree: a plain recursive removal may not reach its deep part.
    ~CNameTree();

private:
    std::string Folder(const std::string& parent, const std::string& name);
    void Add(const std::string& path, Bytes content);

    std::string m_root;
    std::vector<NameTreeFile> m_files;
    std::vector<std::string> m_folders;  // made by the tree, parents first
};

// The bytes in code page 936, "?" for each character it cannot hold. Each character is
// converted alone, so this does not lean on the conversion under test.
std::string InCodePage936(const std::string& utf8);
// The length the system counts: UTF-16 units.
size_t Utf16Length(const std::string& utf8);
// Creates one folder, however long its path; false when the system refused.
bool MakeOneFolder(const std::string& path);
bool RemoveOneFolder(const std::string& path);
