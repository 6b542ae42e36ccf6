// Behaviour only the POSIX side has: name-sorted listings, symbolic links, mode bits.
#include <sys/select.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdlib>

#include "platform/dir_search.h"
#include "platform/file.h"
#include "platform/folder_identity.h"
#include "platform/fs.h"
#include "platform/held_folder.h"
#include "platform/system.h"
#include "tests/support/test_files.h"

namespace {

mode_t ModeOf(const std::string& path) {
    struct stat info;
    EXPECT_EQ(::stat(path.c_str(), &info), 0);
    return info.st_mode & 07777;
}

// path is folder or lies below it, by the folders' identities.
bool IsWithinFolder(const std::string& path, const std::string& folder) {
    const platform::FileIdentity outer = platform::IdentityOf(folder);
    return outer.valid && platform::PassesThrough(platform::FolderChain(path), outer);
}

}  // namespace

TEST(PosixDirectorySearch, SortsByNameBytesAndReportsLinks) {
    ScratchDir dir;
    for (const char* name : {"b", "B", "a", "_", "\xe4\xb8\xad"}) WriteText(dir.File(name), "x");
    const std::string target = dir.MakeFolder("z-target");
    ASSERT_EQ(::symlink(target.c_str(), dir.File("link-to-folder").c_str()), 0);
    ASSERT_EQ(::symlink(dir.File("a").c_str(), dir.File("link-to-file").c_str()), 0);

    platform::DirectorySearch search;
    ASSERT_TRUE(search.Start(dir.Path()));
    std::vector<std::string> names;
    while (search.Next()) {
        names.push_back(search.Name());
        const bool isLink = search.Name().rfind("link-", 0) == 0;
        EXPECT_EQ(search.IsLink(), isLink) << search.Name();
        const bool isFolder = search.IsDots() || search.Name() == "link-to-folder" || search.Name() == "z-target";
        EXPECT_EQ(search.IsFolder(), isFolder) << search.Name();
    }
    EXPECT_EQ(names, (std::vector<std::string>{".", "..", "B", "_", "a", "b", "link-to-file", "link-to-folder",
                                               "z-target", "\xe4\xb8\xad"}));
}

// A held folder renamed away and a link put in its place: its entries are still reached in
// it, a sub-folder that became a link is refused, and a record names where the folder is now.
TEST(PosixHeldFolder, ReachesItsEntriesThroughTheHandleNeverThroughALink) {
    ScratchDir dir;
    const std::string folder = dir.MakeFolder("walked");
    const std::string outside = dir.MakeFolder("outside");
    WriteText(platform::JoinPath(folder, "b"), "in the folder");
    WriteText(platform::JoinPath(outside, "b"), "outside");
    dir.MakeFolder("walked/a sub");
    ASSERT_EQ(0, ::symlink(outside.c_str(), platform::JoinPath(folder, "c link").c_str()));

    platform::HeldFolder held;
    ASSERT_EQ(held.Open(folder), platform::FolderOpen::Opened);
    std::vector<std::string> names;
    ASSERT_TRUE(held.List(names));
    EXPECT_EQ(names, (std::vector<std::string>{"a sub", "b", "c link"}));
    EXPECT_EQ(held.Inspect("c link").kind, platform::EntryKind::Link);
    platform::HeldFolder sub;
    EXPECT_EQ(sub.OpenIn(held, "c link"), platform::FolderOpen::Link);

    const std::string moved = dir.File("moved");
    ASSERT_EQ(0, ::rename(folder.c_str(), moved.c_str()));
    ASSERT_EQ(0, ::symlink(outside.c_str(), folder.c_str()));
    const platform::EntryInfo entry = held.Inspect("b");
    EXPECT_EQ(entry.kind, platform::EntryKind::Regular);
    EXPECT_TRUE(entry.identity.SameFile(platform::IdentityOf(platform::JoinPath(moved, "b"))));
    EXPECT_EQ(ReadText(held.EntryPath("b")), "in the folder");
    const std::string real = platform::ResolvedPath(moved);
    EXPECT_EQ(platform::LastingPath(held.EntryPath("b")), platform::JoinPath(real, "b"));
    EXPECT_EQ(platform::ResolvedPath(held.EntryPath("b")), platform::JoinPath(real, "b"));
    EXPECT_EQ(platform::LastingPath("/a/path"), "/a/path");

    ASSERT_EQ(0, ::rename(platform::JoinPath(moved, "a sub").c_str(), dir.File("sub moved").c_str()));
    ASSERT_EQ(0, ::symlink(outside.c_str(), platform::JoinPath(moved, "a sub").c_str()));
    EXPECT_EQ(sub.OpenIn(held, "a sub"), platform::FolderOpen::Link);
}

// A file opened at an entry is that entry only while the name leads to it without a link:
// moved out and linked back, it is the same file but no longer the folder's.
TEST(PosixHeldFolder, HoldsAnOpenFileOnlyAtItsOwnName) {
    ScratchDir dir;
    const std::string folder = dir.MakeFolder("walked");
    WriteText(platform::JoinPath(folder, "b"), "in the folder");
    WriteText(platform::JoinPath(folder, "other"), "another file");
    platform::HeldFolder held;
    ASSERT_EQ(held.Open(folder), platform::FolderOpen::Opened);
    platform::File file;
    ASSERT_TRUE(file.Open(held.EntryPath("b"), platform::OpenMode::Read));
    EXPECT_TRUE(held.HoldsOpen("b", file));
    EXPECT_FALSE(held.HoldsOpen("other", file));
    EXPECT_FALSE(held.HoldsOpen("missing", file));

    const std::string moved = dir.File("moved");
    ASSERT_EQ(0, ::rename(platform::JoinPath(folder, "b").c_str(), moved.c_str()));
    ASSERT_EQ(0, ::symlink(moved.c_str(), platform::JoinPath(folder, "b").c_str()));
    EXPECT_FALSE(held.HoldsOpen("b", file));
    platform::File throughLink;
    ASSERT_TRUE(throughLink.Open(held.EntryPath("b"), platform::OpenMode::Read));
    EXPECT_FALSE(held.HoldsOpen("b", throughLink));
}

// Steps reach a handle's path from the handle itself: what they find is what the system's own
// /proc path finds, a malformed number and a handle let go included.
TEST(PosixHeldFolder, AHandlesPathNamesWhatTheSystemWouldFindThere) {
    ScratchDir dir;
    const std::string folder = dir.MakeFolder("walked");
    dir.MakeFolder("walked/sub");
    WriteText(platform::JoinPath(folder, "b"), "in the folder");
    WriteText(platform::JoinPath(folder, "sub/c"), "below");
    std::string handle;
    {
        platform::HeldFolder held;
        ASSERT_EQ(held.Open(folder), platform::FolderOpen::Opened);
        const std::string entry = held.EntryPath("b");
        handle = entry.substr(0, entry.size() - 2);
        const std::string number = handle.substr(handle.find_last_of('/') + 1);
        const std::string zeroFirst = handle.substr(0, handle.size() - number.size()) + "0" + number;
        struct Case {
            std::string path;
            bool found;
        };
        for (const Case& c : {Case{entry, true}, Case{handle + "/sub/c", true}, Case{handle + "/missing", false},
                              Case{zeroFirst + "/b", false}}) {
            struct stat info;
            EXPECT_EQ(platform::FileExists(c.path), ::stat(c.path.c_str(), &info) == 0) << c.path;
            EXPECT_EQ(platform::FileExists(c.path), c.found) << c.path;
        }
        EXPECT_EQ(ReadText(handle + "/sub/c"), "below");
        ASSERT_TRUE(platform::RenameOver(entry, handle + "/sub/b", platform::Durability::Cached));
        EXPECT_EQ(ReadText(platform::JoinPath(folder, "sub/b")), "in the folder");
    }
    // The handle is closed: its number names no folder, as /proc says.
    EXPECT_FALSE(platform::FileExists(handle + "/sub/c"));
    errno = 0;
    EXPECT_FALSE(platform::RemoveFile(handle + "/sub/c"));
    EXPECT_EQ(errno, ENOENT);
    EXPECT_EQ(ReadText(platform::JoinPath(folder, "sub/c")), "below");
}

TEST(PosixAttributes, ReadOnlyTouchesOnlyTheWriteBits) {
    ScratchDir dir;
    const std::string path = dir.File("file");
    WriteText(path, "x");
    ASSERT_EQ(::chmod(path.c_str(), 0764), 0);
    ASSERT_TRUE(platform::SetReadOnly(path));
    EXPECT_EQ(ModeOf(path), 0544u);
    ASSERT_TRUE(platform::ClearReadOnly(path));
    EXPECT_EQ(ModeOf(path), 0744u) << "only the owner gets write back";
    ASSERT_EQ(::chmod(path.c_str(), 0577), 0);
    EXPECT_TRUE(platform::IsReadOnly(path)) << "read-only means the owner cannot write";
}

TEST(PosixSystem, ErrorOfAFailedCallIsErrno) {
    ScratchDir dir;
    EXPECT_FALSE(platform::RemoveFile(dir.File("missing")));
    EXPECT_EQ(platform::LastErrorCode(), static_cast<unsigned>(ENOENT));
    EXPECT_EQ(platform::ErrorText(ENOENT), "No such file or directory");
}

TEST(PosixTimes, NanosecondsRoundTripOnBothSidesOf1970) {
    ScratchDir dir;
    const std::string path = dir.File("file");
    WriteText(path, "x");
    const int64_t ns = 1000000000;
    for (int64_t lastWrite : {int64_t{1234567890} * ns + 123456789, -int64_t{86400} * ns - 250000000}) {
        platform::FileTimes times = platform::ReadFileTimes(path);
        times.lastWrite = static_cast<uint64_t>(lastWrite);
        ASSERT_TRUE(platform::WriteFileTimes(path, times));
        struct stat info;
        ASSERT_EQ(::stat(path.c_str(), &info), 0);
        EXPECT_EQ(static_cast<int64_t>(info.st_mtim.tv_sec) * ns + info.st_mtim.tv_nsec, lastWrite);
        EXPECT_EQ(platform::ReadFileTimes(path).lastWrite, times.lastWrite);
    }
}

// New files of the program are this user's alone, whatever the umask, and never made through a link.
TEST(PosixOwnFiles, AreMadeOwnerOnlyAndExclusively) {
    ScratchDir dir;
    const mode_t previous = ::umask(0);
    platform::File file;
    std::string path;
    const bool made = file.CreateOwn(dir.Path(), "tmp", path);
    ::umask(previous);
    ASSERT_TRUE(made);
    EXPECT_TRUE(platform::IsOwnName(path.substr(dir.Path().size() + 1), "tmp"));
    EXPECT_EQ(ModeOf(path), 0600u);
    EXPECT_TRUE(file.IsPrivate());
    file.Close();
    EXPECT_FALSE(platform::File().CreateNew(path)) << "made over an existing file";
    const std::string planted = dir.File("planted");
    ASSERT_EQ(::symlink(dir.File("target").c_str(), planted.c_str()), 0);
    EXPECT_FALSE(platform::File().CreateNew(planted));
    EXPECT_FALSE(platform::FileExists(dir.File("target")));
}

// The lock is held against other processes until its holder lets go or dies.
TEST(PosixLock, AnotherProcessWaitsUntilTheHolderIsGone) {
    ScratchDir dir;
    const std::string lockPath = dir.File("lock");
    platform::File held;
    ASSERT_TRUE(held.Open(lockPath, platform::OpenMode::Lock));
    ASSERT_TRUE(held.LockExclusive());
    int ready[2];
    ASSERT_EQ(::pipe(ready), 0);
    const pid_t child = ::fork();
    if (child == 0) {
        // The copy of the holder's descriptor would keep the lock alive in this process.
        held.Close();
        platform::File mine;
        const bool locked = mine.Open(lockPath, platform::OpenMode::Lock) && mine.LockExclusive();
        const char done = locked ? 'y' : 'n';
        ssize_t ignored = ::write(ready[1], &done, 1);
        (void)ignored;
        ::_exit(0);
    }
    ::close(ready[1]);
    // The child cannot have it while this process holds it.
    fd_set readable;
    FD_ZERO(&readable);
    FD_SET(ready[0], &readable);
    timeval wait{0, 200000};
    EXPECT_EQ(::select(ready[0] + 1, &readable, nullptr, nullptr, &wait), 0);
    held.Close();
    char answer = 0;
    EXPECT_EQ(::read(ready[0], &answer, 1), 1);
    EXPECT_EQ(answer, 'y');
    ::close(ready[0]);
    int status = 0;
    ::waitpid(child, &status, 0);
}

// The private folder is made owner-only, taken back when others could write it, and refused
// when it is a link or another user's.
TEST(PosixPrivateFolder, IsOwnerOnlyAndThisUsersOwn) {
    ScratchDir dir;
    const std::string made = platform::JoinPath(dir.File("state"), "ostrilan");
    ASSERT_TRUE(platform::SecurePrivateFolder(made));
    EXPECT_EQ(ModeOf(made), 0700u);
    ASSERT_EQ(::chmod(made.c_str(), 0777), 0);
    ASSERT_TRUE(platform::SecurePrivateFolder(made));
    EXPECT_EQ(ModeOf(made), 0700u);
    const std::string link = dir.File("link");
    ASSERT_EQ(::symlink(made.c_str(), link.c_str()), 0);
    EXPECT_FALSE(platform::SecurePrivateFolder(link));
    EXPECT_FALSE(platform::SecurePrivateFolder("relative/folder"));
    if (::geteuid() == 0) {
        ASSERT_EQ(::chown(made.c_str(), 4242, 4242), 0);
        EXPECT_FALSE(platform::SecurePrivateFolder(made));
    }
}

TEST(PosixPrivateFolder, FollowsTheStateHomeOrTheHome) {
    const char* saved = std::getenv("XDG_STATE_HOME");
    const std::string keep = saved ? saved : "";
    ::setenv("XDG_STATE_HOME", "/state/home", 1);
    EXPECT_EQ(platform::DefaultPrivateFolder(), "/state/home/ostrilan");
    // A relative state home would move with the working folder, so the home is used instead.
    ::setenv("XDG_STATE_HOME", "relative", 1);
    const std::string home = std::getenv("HOME") ? std::getenv("HOME") : "";
    if (!home.empty()) {
        EXPECT_EQ(platform::DefaultPrivateFolder(), home + "/.local/state/ostrilan");
    }
    if (saved) {
        ::setenv("XDG_STATE_HOME", keep.c_str(), 1);
    } else {
        ::unsetenv("XDG_STATE_HOME");
    }
}

// A folder of the build tree's own for one test: the whole path above a private folder
// matters, and /tmp (sticky, root's) would hide what a plain folder above it does.
class TreeFolder {
public:
    TreeFolder() {
        const std::string test = ::testing::UnitTest::GetInstance()->current_test_info()->name();
        m_path = std::string(OSTRILAN_TEST_TREE) + "/" + test + "-" + std::to_string(::getpid());
        Remove();
        EXPECT_EQ(::system(("mkdir -p '" + m_path + "'").c_str()), 0);
        ::chmod(m_path.c_str(), 0755);
    }
    ~TreeFolder() { Remove(); }
    TreeFolder(const TreeFolder&) = delete;
    TreeFolder& operator=(const TreeFolder&) = delete;

    std::string File(const std::string& name) const { return m_path + "/" + name; }

private:
    void Remove() const {
        const int ignored = ::system(("rm -rf '" + m_path + "'").c_str());
        (void)ignored;
    }
    std::string m_path;
};

// Every folder above the private folder is this user's or root's and writable by no one
// else unless sticky; a link on the way is checked where it leads. A refusal names the
// folder and why, and nothing is made in a folder refused.
TEST(PosixPrivateFolder, EveryFolderAboveItIsThisUsersAndShut) {
    using platform::FolderRefusal;
    const bool root = ::geteuid() == 0;
    const struct Case {
        const char* name;
        mode_t mode;      // of the folder "above", two levels over the private folder
        bool toNobody;    // "above" given to nobody (root only)
        bool throughLink; // "above" reached through a link to it
        FolderRefusal refusal;
    } cases[] = {
        {"shut", 0755, false, false, FolderRefusal::None},
        {"sticky, all may write", 01777, false, false, FolderRefusal::None},
        {"all may write", 0777, false, false, FolderRefusal::OthersMayWrite},
        {"its group may write", 0775, false, false, FolderRefusal::OthersMayWrite},
        {"all may write, through a link", 0777, false, true, FolderRefusal::OthersMayWrite},
        {"another user's", 0755, true, false, FolderRefusal::OtherOwner},
        {"another user's, through a link", 0755, true, true, FolderRefusal::OtherOwner},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.toNobody && !root) continue;
        TreeFolder tree;
        const std::string above = tree.File("above");
        ASSERT_EQ(::mkdir(above.c_str(), 0700), 0);
        ASSERT_EQ(::chmod(above.c_str(), c.mode), 0);
        if (c.toNobody) {
            ASSERT_EQ(::chown(above.c_str(), 65534, 65534), 0);
        }
        std::string way = above;
        if (c.throughLink) {
            ASSERT_EQ(::symlink(above.c_str(), tree.File("link").c_str()), 0);
            way = tree.File("link");
        }
        const std::string folder = way + "/state/ostrilan";
        const platform::PrivateFolderCheck check = platform::SecurePrivateFolder(folder);
        EXPECT_EQ(check.refusal, c.refusal);
        if (c.refusal == FolderRefusal::None) {
            EXPECT_TRUE(check);
            EXPECT_EQ(ModeOf(folder), 0700u);
        } else {
            EXPECT_FALSE(check);
            EXPECT_EQ(check.folder, above);
            EXPECT_FALSE(platform::FileExists(above + "/state")) << "made in a folder refused";
        }
    }
}

// Root with another user's home: nothing is made there (a folder of root's in it would
// shut that user out), and the refusal names the home.
TEST(PosixPrivateFolder, NeverMadeInAnotherUsersHome) {
    if (::geteuid() != 0) GTEST_SKIP() << "needs root to give a home to another user";
    TreeFolder tree;
    const std::string home = tree.File("home");
    ASSERT_EQ(::mkdir(home.c_str(), 0755), 0);
    ASSERT_EQ(::chown(home.c_str(), 65534, 65534), 0);
    const char* savedHome = std::getenv("HOME");
    const char* savedState = std::getenv("XDG_STATE_HOME");
    const std::string keepHome = savedHome ? savedHome : "", keepState = savedState ? savedState : "";
    ::setenv("HOME", home.c_str(), 1);
    ::unsetenv("XDG_STATE_HOME");
    const std::string folder = platform::DefaultPrivateFolder();
    if (savedHome) ::setenv("HOME", keepHome.c_str(), 1);
    if (savedState) ::setenv("XDG_STATE_HOME", keepState.c_str(), 1);
    ASSERT_EQ(folder, home + "/.local/state/ostrilan");
    const platform::PrivateFolderCheck check = platform::SecurePrivateFolder(folder);
    EXPECT_EQ(check.refusal, platform::FolderRefusal::OtherOwner);
    EXPECT_EQ(check.folder, home);
    EXPECT_FALSE(platform::FileExists(home + "/.local"));
}

// A link leads into a folder as its own name does: a link to it or to a folder below it, a
// path through such a link, a chain of links. A link to its parent holds it, and is not in it.
TEST(PosixFolderIdentity, LinksLeadIntoTheFolderTheyName) {
    ScratchDir dir;
    const std::string folder = dir.MakeFolder("refused");
    const std::string below = dir.MakeFolder("refused/inner/deep");
    const std::string other = dir.MakeFolder("other");
    const struct {
        const char* name;
        std::string target;
    } links[] = {{"to-folder", folder}, {"to-below", below}, {"to-link", dir.File("to-folder")},
                 {"to-parent", dir.Path()}, {"to-other", other}};
    for (const auto& link : links) ASSERT_EQ(::symlink(link.target.c_str(), dir.File(link.name).c_str()), 0);
    struct Case {
        std::string path, folder;
        bool within;
    } cases[] = {
        {dir.File("to-folder"), folder, true},
        {dir.File("to-below"), folder, true},
        {dir.File("to-link"), folder, true},
        {dir.File("to-folder/inner"), folder, true},
        {dir.File("to-parent/refused/inner"), folder, true},
        {folder, dir.File("to-folder"), true},
        {folder, dir.File("to-parent"), true},
        {dir.File("to-parent"), folder, false},
        {dir.File("to-other"), folder, false},
        {other + "/../refused", folder, true},
    };
    for (const Case& c : cases)
        EXPECT_EQ(IsWithinFolder(c.path, c.folder), c.within) << c.path << " in " << c.folder;
}
