// How the jobs meet Windows itself: files held open by another handle, read-only files,
// a program folder that cannot be made, paths past the short limit and every kind of name. Each case ends
// with its failure line or message, and the file as it was.
#include <gtest/gtest.h>

#include <windows.h>

#include <algorithm>
#include <string>
#include <vector>

#include "jobs/crypt_jobs.h"
#include "platform/fs.h"
#include "platform/wide_win.h"
#include "tests/support/held_file.h"
#include "tests/support/name_tree.h"
#include "tests/support/recorded_jobs.h"
#include "tests/support/test_files.h"
#include "tests/support/wine_path.h"

namespace {

const char PASSWORD[] = "win 密码";

// Whole-file reads and writes straight through the system, for paths past the short limit.
Bytes ReadWhole(const std::string& path) {
    Bytes bytes;
    HANDLE handle = CreateFileW(platform::FileSystemPath(path).c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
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
    HANDLE handle = CreateFileW(platform::FileSystemPath(path).c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                                FILE_ATTRIBUTE_NORMAL, nullptr);
    ASSERT_NE(INVALID_HANDLE_VALUE, handle) << "cannot create " << path << " (" << path.size() << " characters)";
    DWORD done = 0;
    const bool written = WriteFile(handle, bytes.data(), static_cast<DWORD>(bytes.size()), &done, nullptr) &&
                         done == bytes.size();
    CloseHandle(handle);
    ASSERT_TRUE(written) << path;
}

bool IsReadOnlyFile(const std::string& path) {
    const DWORD attributes = GetFileAttributesW(platform::FileSystemPath(path).c_str());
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
        WIN32_FIND_DATAW found;
        HANDLE search = FindFirstFileW(platform::FileSystemPath(folder + "\\*").c_str(), &found);
        ASSERT_NE(INVALID_HANDLE_VALUE, search);
        size_t files = 0;
        do {
            if (!(found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)) ++files;
        } while (FindNextFileW(search, &found));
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
        platform::RemoveFile(path);
    }
}

TEST_F(WinSemantics, AReadOnlyFileIsNotDecrypted) {
    for (Size size : {SMALL, LARGE}) {
        SCOPED_TRACE(size == SMALL ? "small" : "large");
        const std::string path = m_files.File(size == SMALL ? "只读 small" : "只读 large");
        const Bytes before = Make(path, size, SEALED);
        ASSERT_TRUE(platform::SetReadOnly(path));
        m_run.jobs.DecryptOneFile(path, PASSWORD);
        EXPECT_EQ(path + SUFFIX_NOT_WRITABLE, m_run.view.Lines(LIST_FAIL).back());
        EXPECT_EQ(before, ReadWhole(path));
        EXPECT_TRUE(IsReadOnlyFile(path));
        platform::ClearReadOnly(path);
        platform::RemoveFile(path);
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
        // The line names the folder that cannot be made, then what the system said.
        const std::string named = path + SUFFIX_NOT_LOCKED + LOCK_REASON_SEPARATOR + blocker + "\\program" +
                                  LOCK_FOLDER_CANNOT_MAKE;
        ASSERT_EQ(run.view.Lines(LIST_FAIL).size(), 1u);
        EXPECT_EQ(run.view.Lines(LIST_FAIL)[0].substr(0, named.size()), named);
        EXPECT_GT(run.view.Lines(LIST_FAIL)[0].size(), named.size());
        EXPECT_EQ(before, ReadWhole(path));
    }
}

// A path of `length` characters in folders of its own under the scratch folder, each name
// at most 200 characters.
std::string PathOfLength(const ScratchDir& scratch, size_t length) {
    std::string folder = scratch.MakeFolder("limit" + std::to_string(length));
    while (length - folder.size() - 1 > 200) {
        folder += "\\" + std::string(std::min<size_t>(length - folder.size() - 2 - 20, 200), 'd');
        EXPECT_TRUE(CreateDirectoryW(platform::FileSystemPath(folder).c_str(), nullptr)) << folder.size();
    }
    return folder + "\\" + std::string(length - folder.size() - 1, 'n');
}

// Past the system's short limit, for the file and for the engine's temporary file beside it
// (path + ".enc"): every job works and leaves nothing behind.
TEST_F(WinSemantics, PathsPastTheShortLimit) {
    for (size_t length : {255u, 259u, 260u, 300u, 1000u}) {
        SCOPED_TRACE(std::to_string(length) + " characters");
        const std::string path = PathOfLength(m_files, length);
        ASSERT_EQ(length, path.size());
        for (Size size : {SMALL, LARGE}) {
            const Bytes plain = Make(path, size, PLAIN);
            const platform::FileTimes times = AgeFileTimes(path, 3600, 7200);
            CRecordedJobs run(m_program.Path());
            run.jobs.EncryptOneFile(path, PASSWORD);
            EXPECT_NE(plain, ReadWhole(path));
            run.jobs.DecryptOneFile(path, PASSWORD);
            EXPECT_EQ((std::vector<std::string>{path + SUFFIX_ENCRYPTED, path + SUFFIX_DECRYPTED}),
                      run.view.Lines(LIST_SUCCESS));
            EXPECT_TRUE(run.view.Lines(LIST_FAIL).empty());
            EXPECT_EQ(plain, ReadWhole(path));
            EXPECT_EQ(times.lastWrite, platform::ReadFileTimes(path).lastWrite);
            ExpectNoLeftovers(path.substr(0, path.rfind('\\')), 1);
        }
    }
}

// In code page 936 the second byte of 乗 and 嘰 is 0x5C, the backslash: a path held in that
// code page and split by bytes would break inside them.
TEST_F(WinSemantics, NamesWhoseCharactersHoldABackslashByte) {
    const std::string folder = m_files.Path() + "\\乗 文件夹";
    ASSERT_TRUE(CreateDirectoryW(platform::ToWide(folder).c_str(), nullptr));
    const std::string program = m_files.Path() + "\\嘰 程序";
    ASSERT_TRUE(CreateDirectoryW(platform::ToWide(program).c_str(), nullptr));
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
    // The private folder keeps its lock and the head jobs' reused journal, and nothing else.
    EXPECT_EQ((std::vector<std::string>{REUSED_JOURNAL_NAME, LOCK_NAME}), NamesIn(program))
        << "left in the private folder";
}

}  // namespace

namespace {

// Every name a user may have, through a folder batch each way: every file comes back with its
// bytes and times, every line names the true file, and the saved logs hold the lines in code
// page 936 with "?" exactly where a character has no form there.
TEST_F(WinSemantics, EveryNameAndDepthThroughTheFolderBatch) {
    ASSERT_EQ(GetACP(), 936u) << "the tests run under code page 936";
    std::vector<std::string> paths;
    {
        CNameTree tree(m_files.Path(), true);
        for (const NameTreeFile& file : tree.Files()) paths.push_back(file.path);
        for (WalkMode mode : {WALK_ENCRYPT, WALK_DECRYPT}) {
            CRecordedJobs run(m_program.Path());
            run.jobs.BeginBatch();
            run.jobs.RunPaths({m_files.Path()}, mode, PASSWORD);
            run.jobs.EndBatch(mode);
            EXPECT_TRUE(run.view.Failure().empty()) << run.view.Failure().front();
            std::vector<std::string> named;
            for (const std::string& line : run.view.Success()) {
                const size_t suffix = line.rfind(mode == WALK_ENCRYPT ? SUFFIX_ENCRYPTED : SUFFIX_DECRYPTED);
                if (suffix != std::string::npos) named.push_back(line.substr(0, suffix));
            }
            std::sort(named.begin(), named.end());
            std::vector<std::string> expected = paths;
            std::sort(expected.begin(), expected.end());
            EXPECT_EQ(named, expected);

            const std::string log = m_program.File(mode == WALK_ENCRYPT ? "加密 日志 😀" : "解密 日志 😀");
            ASSERT_EQ(SAVE_LOG_OK, run.jobs.SaveLogs(log));
            std::string lines;
            for (const std::string& line : run.view.Success()) lines += InCodePage936(line) + "\r\n";
            EXPECT_TRUE(ReadText(log + "_Suc") == lines) << "the log is not the lines in code page 936";
            EXPECT_EQ(ReadText(log + "_Fail"), "");
            platform::RemoveFile(log + "_Suc");
            platform::RemoveFile(log + "_Fail");
            if (mode == WALK_ENCRYPT) {
                for (const NameTreeFile& file : tree.Files()) EXPECT_FALSE(ReadBytes(file.path) == file.content);
            }
        }
        tree.ExpectUnchanged();
    }
    EXPECT_TRUE(OwnFilesIn(m_program.Path()).empty());
}

// The Linux tool sealed the fixture with "linux-pass" (its text: "Linux 的文件 😀 " 300 times).
// Under every name it opens here, and what is sealed here carries the same length and tag.
TEST_F(WinSemantics, AFileSealedOnLinuxOpensUnderEveryNameAndBack) {
    const Bytes sealed = ReadBytes(WindowsPath(OSTRILAN_LINUX_SEALED));
    std::string text;
    for (int i = 0; i < 300; ++i) text += "Linux 的文件 😀 ";
    const CNameTree tree(m_files.Path(), false);
    for (const NameTreeFile& file : tree.Files()) WriteBytes(file.path, sealed);
    CRecordedJobs run(m_program.Path());
    run.jobs.RunPaths({m_files.Path()}, WALK_DECRYPT, "linux-pass");
    EXPECT_TRUE(run.view.Failure().empty());
    for (const NameTreeFile& file : tree.Files()) EXPECT_TRUE(ReadBytes(file.path) == BytesOf(text)) << file.path;
    run.jobs.RunPaths({m_files.Path()}, WALK_ENCRYPT, "linux-pass");
    for (const NameTreeFile& file : tree.Files()) {
        const Bytes again = ReadBytes(file.path);
        ASSERT_EQ(again.size(), sealed.size()) << file.path;
        EXPECT_TRUE(std::equal(sealed.end() - 32, sealed.end(), again.end() - 32)) << file.path;
    }
}

// The characters a log cannot hold become one "?" each, a character outside the basic plane too.
TEST(WinLogs, ACharacterTheCodePageCannotHoldIsOneQuestionMark) {
    ASSERT_EQ(GetACP(), 936u);
    const struct {
        const char* line;
        const char* saved;
    } cases[] = {
        {"中文 乗", "\xD6\xD0\xCE\xC4 \x81\x5C"},
        {"한국", "??"},
        {"a😀b", "a?b"},
        {"Ωμ", "\xA6\xB8\xA6\xCC"},
        {"かな", "\xA4\xAB\xA4\xCA"},
    };
    ScratchDir dir;
    for (const auto& c : cases) {
        CRecordingView view;
        CCryptJobs jobs(view, TEST_DEFAULT_PASSWORD);
        jobs.AddSuccessLine(c.line);
        const std::string log = dir.File("log");
        ASSERT_EQ(SAVE_LOG_OK, jobs.SaveLogs(log));
        EXPECT_EQ(ReadText(log + "_Suc"), std::string(c.saved) + "\r\n") << c.line;
        EXPECT_EQ(InCodePage936(c.line), c.saved) << "the helper of the tree test";
    }
}

}  // namespace
