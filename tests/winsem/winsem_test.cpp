// How the jobs meet Windows itself: files held open by another handle, read-only files,
// a program folder that cannot be made, and paths at the length limit. Each case ends
// with its failure line or message, and the file as it was.
#include <gtest/gtest.h>

#include <windows.h>

#include <algorithm>
#include <string>
#include <vector>

#include "jobs/crypt_jobs.h"
#include "tests/support/held_file.h"
#include "tests/support/recorded_jobs.h"
#include "tests/support/test_files.h"

namespace {

const char PASSWORD[] = "win 密码";

// Whole-file reads and writes straight through the system, for paths near the length limit.
Bytes ReadWhole(const std::string& path) {
    Bytes bytes;
    HANDLE handle = CreateFileA(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (handle == INVALID_HANDLE_VALUE) {
        ADD_FAILURE() << "cannot read " << path;
        return bytes;
    }
    LARGE_INTEGER size;
    if (GetFileSizeEx(handle, &size)) {
        bytes.resize(static_cast<size_t>(size.QuadPart));
        size_t at = 0;
        DWORD done = 0;
        while (at < bytes.size() &&
               ReadFile(handle, bytes.data() + at, static_cast<DWORD>(std::min<size_t>(bytes.size() - at, 1 << 24)),
                        &done, nullptr) &&
               done > 0)
            at += done;
        bytes.resize(at);
    }
    CloseHandle(handle);
    return bytes;
}

void WriteWhole(const std::string& path, const Bytes& bytes) {
    HANDLE handle = CreateFileA(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    ASSERT_NE(INVALID_HANDLE_VALUE, handle) << "cannot create " << path << " (" << path.size() << " characters)";
    DWORD done = 0;
    const bool written = WriteFile(handle, bytes.data(), static_cast<DWORD>(bytes.size()), &done, nullptr) &&
                         done == bytes.size();
    CloseHandle(handle);
    ASSERT_TRUE(written) << path;
}

bool IsReadOnlyFile(const std::string& path) {
    const DWORD attributes = GetFileAttributesA(path.c_str());
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_READONLY);
}

enum Size { SMALL, LARGE };
enum Start { PLAIN, SEALED };

class WinSemantics : public ::testing::Test {
protected:
    WinSemantics() : m_run(m_program.Path()) {}

    // A file of the given size, sealed first when asked; returns its bytes.
    Bytes Make(const std::string& path, Size size, Start start) {
        WriteWhole(path, TextBytes(size == SMALL ? 5000 : static_cast<size_t>(LARGE_FILE_SIZE) + 99, 1));
        if (start == SEALED) {
            CRecordedJobs sealer(m_program.Path());
            sealer.jobs.EncryptOneFile(path, PASSWORD);
            EXPECT_EQ(std::vector<std::string>{path + SUFFIX_ENCRYPTED}, sealer.view.Lines(LIST_SUCCESS));
        }
        return ReadWhole(path);
    }

    // Nothing of a job may stay behind, in the private folder (but its lock) or beside the file.
    void ExpectNoLeftovers(const std::string& folder, size_t filesThere) {
        EXPECT_TRUE(OwnFilesIn(m_program.Path()).empty());
        WIN32_FIND_DATAA found;
        HANDLE search = FindFirstFileA((folder + "\\*").c_str(), &found);
        ASSERT_NE(INVALID_HANDLE_VALUE, search);
        size_t files = 0;
        do {
            if (!(found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)) ++files;
        } while (FindNextFileA(search, &found));
        FindClose(search);
        EXPECT_EQ(filesThere, files) << "files in " << folder;
    }

    ScratchDir m_files;
    ScratchDir m_program;
    CRecordedJobs m_run;
};

struct HeldCase {
    const char* name;
    Size size;
    Start start;
    DWORD share;
};

// Held without write sharing (another program reading or writing it): the job says it cannot
// write the file. Held without any sharing, not even the probe can read it: encryption stops
// the batch with the system's text, decryption takes it for a plain file.
TEST_F(WinSemantics, AFileHeldByAnotherHandleIsLeftAsItWas) {
    const HeldCase cases[] = {
        {"small, encrypt, others may read", SMALL, PLAIN, FILE_SHARE_READ},
        {"small, decrypt, others may read", SMALL, SEALED, FILE_SHARE_READ},
        {"large, encrypt, others may read", LARGE, PLAIN, FILE_SHARE_READ},
        {"large, decrypt, others may read", LARGE, SEALED, FILE_SHARE_READ},
        {"small, encrypt, no sharing", SMALL, PLAIN, 0},
        {"small, decrypt, no sharing", SMALL, SEALED, 0},
        {"large, encrypt, no sharing", LARGE, PLAIN, 0},
    };
    for (const HeldCase& c : cases) {
        SCOPED_TRACE(c.name);
        CRecordedJobs run(m_program.Path());
        const std::string path = m_files.File(std::string("被占用 ") + c.name);
        const Bytes before = Make(path, c.size, c.start);
        {
            CHeldFile held(path, c.share);
            ASSERT_TRUE(held.IsHeld());
            run.jobs.BeginBatch();
            if (c.start == PLAIN)
                run.jobs.EncryptOneFile(path, PASSWORD);
            else
                run.jobs.DecryptOneFile(path, PASSWORD);
        }
        if (c.share != 0) {
            EXPECT_EQ(std::vector<std::string>{path + SUFFIX_NOT_WRITABLE}, run.view.Lines(LIST_FAIL));
            EXPECT_TRUE(run.view.Lines(LIST_SUCCESS).empty());
        } else if (c.start == PLAIN) {
            EXPECT_TRUE(run.jobs.BatchStopped());
            ASSERT_EQ(1u, run.view.Messages().size());
            EXPECT_FALSE(run.view.Messages()[0].empty());
            EXPECT_EQ(0, run.view.ListCount(LIST_SUCCESS) + run.view.ListCount(LIST_FAIL));
        } else {
            EXPECT_EQ(std::vector<std::string>{path + SUFFIX_NOT_ENCRYPTED}, run.view.Lines(LIST_SUCCESS));
        }
        EXPECT_EQ(before, ReadWhole(path));
        ExpectNoLeftovers(m_files.Path(), 1);
        DeleteFileA(path.c_str());
    }
}

TEST_F(WinSemantics, AReadOnlyFileIsNotDecrypted) {
    for (Size size : {SMALL, LARGE}) {
        SCOPED_TRACE(size == SMALL ? "small" : "large");
        const std::string path = m_files.File(size == SMALL ? "只读 small" : "只读 large");
        const Bytes before = Make(path, size, SEALED);
        ASSERT_TRUE(SetFileAttributesA(path.c_str(), FILE_ATTRIBUTE_READONLY));
        m_run.jobs.DecryptOneFile(path, PASSWORD);
        EXPECT_EQ(path + SUFFIX_NOT_WRITABLE, m_run.view.Lines(LIST_FAIL).back());
        EXPECT_EQ(before, ReadWhole(path));
        EXPECT_TRUE(IsReadOnlyFile(path));
        SetFileAttributesA(path.c_str(), FILE_ATTRIBUTE_NORMAL);
        DeleteFileA(path.c_str());
    }
    EXPECT_TRUE(m_run.view.Lines(LIST_SUCCESS).empty());
    ExpectNoLeftovers(m_files.Path(), 0);
}

// A folder inside a plain file can never be made, so neither its lock nor a temporary file can be.
TEST_F(WinSemantics, APrivateFolderThatCannotBeMadeFailsTheJobs) {
    const std::string blocker = m_files.MakeFolder("blocker") + "\\a file";
    WriteWhole(blocker, Bytes{'x'});
    const std::string path = m_files.File("large.dat");
    for (Start start : {PLAIN, SEALED}) {
        SCOPED_TRACE(start == PLAIN ? "encrypt" : "decrypt");
        const Bytes before = Make(path, LARGE, start);
        CRecordedJobs run(blocker + "\\program");
        if (start == PLAIN)
            run.jobs.EncryptOneFile(path, PASSWORD);
        else
            run.jobs.DecryptOneFile(path, PASSWORD);
        EXPECT_EQ(std::vector<std::string>{path + SUFFIX_NOT_LOCKED}, run.view.Lines(LIST_FAIL));
        EXPECT_EQ(before, ReadWhole(path));
    }
}

// A path of `length` characters in a folder of its own under the scratch folder.
std::string PathOfLength(const ScratchDir& scratch, size_t length) {
    const std::string folder = scratch.MakeFolder("limit" + std::to_string(length));
    return folder + "\\" + std::string(length - folder.size() - 1, 'n');
}

// The engine's temporary file (path + ".enc") is longer than any path the system takes, so a
// small file at the limit is never sealed or unsealed; a head job writes in place and works.
TEST_F(WinSemantics, PathsAtTheLengthLimit) {
    for (size_t length : {259u, 260u}) {
        SCOPED_TRACE(std::to_string(length) + " characters");
        const std::string path = PathOfLength(m_files, length);
        ASSERT_EQ(length, path.size());
        const Bytes plain = Make(path, SMALL, PLAIN);
        CRecordedJobs run(m_program.Path());
        run.jobs.EncryptOneFile(path, PASSWORD);
        // Where the system refuses the path itself the batch stops at it with the system's text.
        if (run.jobs.BatchStopped())
            EXPECT_EQ(1u, run.view.Messages().size());
        else
            EXPECT_EQ(std::vector<std::string>{path + SUFFIX_ENCRYPT_FAILED}, run.view.Lines(LIST_FAIL));
        EXPECT_TRUE(run.view.Lines(LIST_SUCCESS).empty());
        EXPECT_EQ(plain, ReadWhole(path));
        ExpectNoLeftovers(path.substr(0, path.rfind('\\')), 1);
    }

    const std::string path = PathOfLength(m_files, 259);
    // A container made under a short name, then given the long one.
    const std::string shortPath = m_files.File("short");
    const Bytes sealed = Make(shortPath, SMALL, SEALED);
    ASSERT_TRUE(MoveFileExA(shortPath.c_str(), path.c_str(), MOVEFILE_REPLACE_EXISTING));
    m_run.jobs.DecryptOneFile(path, PASSWORD);
    EXPECT_EQ(std::vector<std::string>{path + SUFFIX_RESULT_TEXT + CCryptJobs::SealResultText(FC_DEST_ERROR, true)},
              m_run.view.Lines(LIST_FAIL));
    EXPECT_EQ(sealed, ReadWhole(path));

    const Bytes large = Make(path, LARGE, PLAIN);
    m_run.jobs.EncryptOneFile(path, PASSWORD);
    m_run.jobs.DecryptOneFile(path, PASSWORD);
    EXPECT_EQ((std::vector<std::string>{path + SUFFIX_ENCRYPTED, path + SUFFIX_DECRYPTED}), m_run.view.Lines(LIST_SUCCESS));
    EXPECT_EQ(large, ReadWhole(path));
    ExpectNoLeftovers(path.substr(0, path.rfind('\\')), 1);
}

// In code page 936 the second byte of 乗 and 嘰 is 0x5C, the backslash: a path split by
// bytes instead of characters would break inside them.
TEST_F(WinSemantics, NamesWhoseCharactersHoldABackslashByte) {
    const std::string folder = m_files.Path() + "\\乗 文件夹";
    ASSERT_TRUE(CreateDirectoryA(folder.c_str(), nullptr));
    const std::string program = m_files.Path() + "\\嘰 程序";
    ASSERT_TRUE(CreateDirectoryA(program.c_str(), nullptr));
    m_run.jobs.SetPrivateFolder(program);
    for (Size size : {SMALL, LARGE}) {
        const std::string path = folder + (size == SMALL ? "\\小 乗嘰" : "\\大 嘰乗");
        const Bytes plain = Make(path, size, PLAIN);
        m_run.jobs.EncryptOneFile(path, PASSWORD);
        EXPECT_NE(plain, ReadWhole(path));
        m_run.jobs.DecryptOneFile(path, PASSWORD);
        EXPECT_EQ(plain, ReadWhole(path));
        EXPECT_EQ((std::vector<std::string>{path + SUFFIX_ENCRYPTED, path + SUFFIX_DECRYPTED}),
                  std::vector<std::string>(m_run.view.Lines(LIST_SUCCESS).end() - 2, m_run.view.Lines(LIST_SUCCESS).end()));
    }
    EXPECT_TRUE(m_run.view.Lines(LIST_FAIL).empty());
    ExpectNoLeftovers(folder, 2);
    const std::string programFiles = program + "\\*";
    WIN32_FIND_DATAA found;
    HANDLE search = FindFirstFileA(programFiles.c_str(), &found);
    ASSERT_NE(INVALID_HANDLE_VALUE, search);
    int names = 0;
    do {
        ++names;  // only "." and ".." may be there
    } while (FindNextFileA(search, &found));
    FindClose(search);
    EXPECT_EQ(2, names) << "left in the program folder";
}

}  // namespace
