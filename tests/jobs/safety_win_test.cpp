// Windows: a rewrite keeps the file's attributes; a file being sealed is held against writers;
// under Wine, Unix links in a walked tree are links.
#include <gtest/gtest.h>

#include <windows.h>

#include <algorithm>

#include "platform/faults.h"
#include "platform/wide_win.h"
#include "tests/jobs/job_fixture.h"
#include "tests/support/wine_path.h"

namespace {

using WinSafetyTest = JobTest;

DWORD AttributesOf(const std::string& path) { return GetFileAttributesA(path.c_str()); }

bool UnderWine() { return GetProcAddress(GetModuleHandleW(L"ntdll.dll"), "wine_get_version") != nullptr; }

bool Has(const std::vector<std::string>& lines, const std::string& line) {
    return std::find(lines.begin(), lines.end(), line) != lines.end();
}

// Wine shows a Unix link to a file as that file, and one to a folder as a folder with the
// reparse attribute; the walk refuses both, at any depth, and what they lead to stays as it is.
TEST_F(WinSafetyTest, UnixLinksInAWalkedTreeAreRefusedAsLinksUnderWine) {
    if (!UnderWine()) GTEST_SKIP() << "Unix links are Wine's";
    const std::string root = WindowsPath(WINE_LINKS_TREE);
    const auto at = [&root](const char* name) { return platform::JoinPath(root, name); };
    const std::string tree = at("tree");
    const std::string secret = at("outside\\secret.txt");
    const std::string deep = at("outside\\folder\\deep.txt");
    for (const WalkMode mode : {WALK_ENCRYPT, WALK_DECRYPT}) {
        SCOPED_TRACE(mode);
        jobs.BeginBatch();
        jobs.RunPaths({tree}, mode, TEST_PASSWORD);
        const std::vector<std::string>& failure = view.Failure();
        EXPECT_EQ(failure.size(), 3u);
        for (const char* link : {"tree\\to-file", "tree\\to-folder", "tree\\sub\\relative"})
            EXPECT_TRUE(Has(failure, at(link) + SUFFIX_LINK)) << link;
        const char* done = mode == WALK_ENCRYPT ? SUFFIX_ENCRYPTED : SUFFIX_DECRYPTED;
        EXPECT_TRUE(Has(view.Success(), at("tree\\plain.txt") + done));
        EXPECT_TRUE(Has(view.Success(), at("tree\\sub\\inner.txt") + done));
        EXPECT_EQ(ReadText(secret), "outside the tree");
        // Still the link: no sealed copy in its place.
        EXPECT_EQ(ReadText(at("tree\\to-file")), "outside the tree");
        EXPECT_EQ(ReadText(deep), "outside the tree, in a folder");
        EXPECT_EQ(OwnFilesIn(at("outside")), std::vector<std::string>());
    }
    EXPECT_EQ(ReadText(at("tree\\plain.txt")), "in the tree");
}

// Runs a command of this machine's own (Wine starts Unix programs) and waits until it has
// made the folder `done` (a Unix process's handle does not tell its end).
void RunUnixCommand(const std::string& command, const std::string& done) {
    std::wstring line = platform::ToWide("Z:\\bin\\sh -c \"" + command + " && mkdir '" + done + "'\"");
    STARTUPINFOW startup = {};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION process = {};
    ASSERT_TRUE(CreateProcessW(nullptr, &line[0], nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup, &process))
        << GetLastError();
    CloseHandle(process.hThread);
    CloseHandle(process.hProcess);
    const std::wstring seen = platform::ToWide(WindowsPath(done));
    for (int i = 0; i < 1000 && GetFileAttributesW(seen.c_str()) == INVALID_FILE_ATTRIBUTES; ++i) Sleep(10);
    ASSERT_TRUE(RemoveDirectoryW(seen.c_str())) << command;
}

// Another program moves a walked file out of its folder and leaves a Unix link to it in its
// place after the walk looked at it and before the job opens it: the same file, reached
// through a link, is refused as one, in both directions.
TEST_F(WinSafetyTest, AFileSwappedForAUnixLinkToItselfBeforeItsJobIsRefusedUnderWine) {
    if (!UnderWine()) GTEST_SKIP() << "Unix links are Wine's";
    const std::string unixRoot = std::string(WINE_LINKS_TREE) + "/swap-" + std::to_string(GetCurrentProcessId());
    const std::string done = unixRoot + "-done";
    struct Swap {
        std::string command;
        std::string done;
        static void Run(void* swap) {
            RunUnixCommand(static_cast<Swap*>(swap)->command, static_cast<Swap*>(swap)->done);
        }
    };
    const std::string root = WindowsPath(unixRoot);
    const std::string folder = platform::JoinPath(root, "walked");
    const std::string victim = platform::JoinPath(folder, "victim.txt");
    const std::string away = platform::JoinPath(root, "away.txt");
    for (const WalkMode mode : {WALK_ENCRYPT, WALK_DECRYPT}) {
        SCOPED_TRACE(mode);
        RunUnixCommand("rm -rf '" + unixRoot + "' && mkdir -p '" + unixRoot + "/walked'", done);
        WriteText(victim, "in the walked folder");
        Swap swap{"mv '" + unixRoot + "/walked/victim.txt' '" + unixRoot + "/away.txt' && ln -s ../away.txt '" +
                  unixRoot + "/walked/victim.txt'",
                  done};
        platform::faults::Hook(platform::faults::Op::Lock, 1, &Swap::Run, &swap);
        jobs.BeginBatch();
        jobs.RunPaths({folder}, mode, TEST_PASSWORD);
        platform::faults::Disarm();
        ASSERT_EQ(ReadText(away), "in the walked folder") << "the file was not moved out";
        EXPECT_EQ(view.Failure(), std::vector<std::string>{victim + SUFFIX_LINK});
        EXPECT_EQ(view.Success().size(), 0u);
        // Still the link to the file as it was: nothing sealed or opened in its place.
        EXPECT_EQ(ReadText(victim), "in the walked folder");
        EXPECT_EQ(OwnFilesIn(folder), std::vector<std::string>());
    }
    RunUnixCommand("rm -rf '" + unixRoot + "'", done);
}

TEST_F(WinSafetyTest, HiddenAndSystemAttributesComeThroughEncryptionAndDecryption) {
    const DWORD kept = FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM | FILE_ATTRIBUTE_ARCHIVE;
    const std::string path = files.File("hidden.txt");
    WriteText(path, "hidden and system");
    ASSERT_TRUE(SetFileAttributesA(path.c_str(), kept));
    for (const WalkMode mode : {WALK_ENCRYPT, WALK_DECRYPT}) {
        jobs.BeginBatch();
        jobs.RunPaths({path}, mode, TEST_PASSWORD);
        ASSERT_EQ(view.Failure(), std::vector<std::string>());
        EXPECT_EQ(AttributesOf(path) & kept, kept);
    }
    EXPECT_EQ(ReadText(path), "hidden and system");
}

// Another program that opens the file for writing while it is sealed is refused.
TEST_F(WinSafetyTest, AFileBeingSealedCannotBeOpenedForWriting) {
    const std::string path = files.File("held.txt");
    WriteText(path, "held during its seal");
    struct Attempt {
        std::string path;
        bool opened = true;
    } attempt{path};
    platform::faults::Hook(
        platform::faults::Op::Write, 2,
        [](void* context) {
            auto* a = static_cast<Attempt*>(context);
            const HANDLE handle = CreateFileA(a->path.c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                              OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
            a->opened = handle != INVALID_HANDLE_VALUE;
            if (a->opened) CloseHandle(handle);
        },
        &attempt);
    jobs.EncryptOneFile(path, TEST_PASSWORD);
    platform::faults::Disarm();
    EXPECT_FALSE(attempt.opened);
    EXPECT_EQ(view.Success(), std::vector<std::string>{path + " -- 加密成功"});
}

// Nor may it rename or delete it: a save by a new file renamed over it waits for the job.
TEST_F(WinSafetyTest, AFileBeingSealedCannotBeRenamedOrDeleted) {
    const std::string path = files.File("kept.txt");
    const std::string fresh = files.File("kept.new");
    WriteText(path, "held during its seal");
    WriteText(fresh, "another program's save");
    struct Attempt {
        std::string path;
        std::string fresh;
        bool renamedAway = true;
        bool replaced = true;
        bool deleted = true;
    } attempt{path, fresh};
    platform::faults::Hook(
        platform::faults::Op::Write, 2,
        [](void* context) {
            auto* a = static_cast<Attempt*>(context);
            const std::string away = a->path + ".away";
            a->renamedAway = MoveFileExA(a->path.c_str(), away.c_str(), 0) != 0;
            a->replaced = MoveFileExA(a->fresh.c_str(), a->path.c_str(), MOVEFILE_REPLACE_EXISTING) != 0;
            a->deleted = DeleteFileA(a->path.c_str()) != 0;
        },
        &attempt);
    jobs.EncryptOneFile(path, TEST_PASSWORD);
    platform::faults::Disarm();
    EXPECT_FALSE(attempt.renamedAway);
    EXPECT_FALSE(attempt.replaced);
    EXPECT_FALSE(attempt.deleted);
    EXPECT_EQ(view.Success(), std::vector<std::string>{path + " -- 加密成功"});
    EXPECT_EQ(ReadText(fresh), "another program's save");
    jobs.DecryptOneFile(path, TEST_PASSWORD);
    EXPECT_EQ(ReadText(path), "held during its seal");
}

}  // namespace
