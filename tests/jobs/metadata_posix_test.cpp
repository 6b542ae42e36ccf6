// POSIX: a rewrite keeps a file's access list and extended attributes, the temporary file
// carries the file's access rules before any plain byte reaches it (no default rule of the
// folder adds a reader), and what a process cannot keep refuses the file with a line that
// says what. The files live in a folder of the test's own in the build tree, whose file
// system keeps access lists.
#include <gtest/gtest.h>

#include <grp.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/faults.h"
#include "tests/jobs/job_fixture.h"

namespace fs = std::filesystem;

namespace {

const uid_t NOBODY = 65534;
const gid_t NOGROUP = 65534;
const uid_t OTHER_USER = 4242;
const gid_t OTHER_GROUP = 4343;

// A command's standard output; its exit status in `status`.
std::string Output(const std::string& command, int& status) {
    std::string out;
    FILE* pipe = ::popen(command.c_str(), "r");
    if (pipe == nullptr) {
        status = -1;
        return out;
    }
    char buffer[512];
    for (size_t got; (got = std::fread(buffer, 1, sizeof buffer, pipe)) > 0;) out.append(buffer, got);
    status = ::pclose(pipe);
    return out;
}

// The lines of one job run by another process as nobody, failures first, one a line.
std::string LinesOfAJobAsNobody(const std::string& privateFolder, const std::string& path, WalkMode mode) {
    int lines[2];
    if (::pipe(lines) != 0) return "no pipe";
    const pid_t child = ::fork();
    if (child == 0) {
        ::close(lines[0]);
        if (::setgroups(0, nullptr) != 0 || ::setgid(NOGROUP) != 0 || ::setuid(NOBODY) != 0) ::_exit(2);
        CRecordedJobs nobody(privateFolder);
        nobody.jobs.RunPaths({path}, mode, TEST_PASSWORD);
        std::string said;
        for (const std::string& line : nobody.view.Failure()) said += line + "\n";
        for (const std::string& line : nobody.view.Success()) said += "success: " + line + "\n";
        const bool written = ::write(lines[1], said.data(), said.size()) == static_cast<ssize_t>(said.size());
        ::_exit(written ? 0 : 3);
    }
    ::close(lines[1]);
    std::string said;
    char buffer[512];
    for (ssize_t got; (got = ::read(lines[0], buffer, sizeof buffer)) > 0;) said.append(buffer, static_cast<size_t>(got));
    ::close(lines[0]);
    int status = 0;
    if (child < 0 || ::waitpid(child, &status, 0) != child || !WIFEXITED(status) || WEXITSTATUS(status) != 0)
        return "the job as nobody did not run: " + std::to_string(status);
    return said;
}

std::string Quoted(const std::string& path) { return "'" + path + "'"; }

// The access list as getfacl shows it, without its header.
std::string AccessListOf(const std::string& path) {
    int status = 0;
    const std::string list = Output("getfacl -cp " + Quoted(path) + " 2>&1", status);
    EXPECT_EQ(status, 0) << list;
    return list;
}

void SetAccessList(const std::string& options, const std::string& path) {
    int status = 0;
    const std::string said = Output("setfacl " + options + " " + Quoted(path) + " 2>&1", status);
    ASSERT_EQ(status, 0) << said;
}

std::string Attribute(const std::string& path, const char* name) {
    char value[256];
    const ssize_t size = ::getxattr(path.c_str(), name, value, sizeof value);
    return size < 0 ? std::string("(none)") : std::string(value, static_cast<size_t>(size));
}

void SetAttribute(const std::string& path, const char* name, const std::string& value) {
    ASSERT_EQ(0, ::setxattr(path.c_str(), name, value.data(), value.size(), 0)) << name;
}

// A folder in the build tree, removed with what it holds.
class BuildTreeFolder {
public:
    // kind: tells apart two folders of one test.
    explicit BuildTreeFolder(const std::string& kind = std::string()) {
        const std::string test = ::testing::UnitTest::GetInstance()->current_test_info()->name();
        m_path = (fs::path(OSTRILAN_TEST_TREE) / (test + kind + "-" + std::to_string(::getpid()))).string();
        fs::remove_all(m_path);
        fs::create_directories(m_path);
    }
    ~BuildTreeFolder() {
        std::error_code ignored;
        fs::remove_all(m_path, ignored);
    }
    BuildTreeFolder(const BuildTreeFolder&) = delete;
    BuildTreeFolder& operator=(const BuildTreeFolder&) = delete;

    const std::string& Path() const { return m_path; }
    std::string File(const std::string& name) const { return platform::JoinPath(m_path, name); }

private:
    std::string m_path;
};

class MetadataTest : public JobTest {
protected:
    void SetUp() override {
        const std::string probe = folder.File("probe");
        WriteText(probe, "probe");
        int status = 0;
        const std::string said = Output("setfacl -m u:nobody:r " + Quoted(probe) + " 2>&1", status);
        ASSERT_EQ(status, 0) << "the build tree's file system keeps no access lists here: " << said;
        fs::remove(probe);
    }
    ~MetadataTest() override { platform::faults::Disarm(); }

    BuildTreeFolder folder;
};

// A reader named in the list with the group shut out; a plain file in a folder whose
// default list would add a reader; attributes of the user's and of the system's.
TEST_F(MetadataTest, AccessListsAndAttributesComeThroughEncryptionAndDecryption) {
    const struct Case {
        const char* name;
        const char* list;      // setfacl -m on the file; null for none
        const char* defaults;  // setfacl -d -m on its folder once the file is there; null for none
        bool attributes;
    } cases[] = {
        {"named reader", "u:nobody:r,g::-", nullptr, false},
        {"folder default", nullptr, "u:nobody:rw,g::rw", false},
        {"attributes", "u:nobody:rw", nullptr, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string sub = folder.File(c.name);
        fs::create_directory(sub);
        const std::string path = platform::JoinPath(sub, "file.txt");
        WriteText(path, std::string("the content of ") + c.name);
        ASSERT_EQ(0, ::chmod(path.c_str(), 0600));
        if (c.list != nullptr) SetAccessList("-m " + std::string(c.list), path);
        if (c.defaults != nullptr) SetAccessList("-d -m " + std::string(c.defaults), sub);
        if (c.attributes) {
            SetAttribute(path, "user.origin", "downloaded");
            SetAttribute(path, "security.ostrilan-test", "label");
        }
        const std::string list = AccessListOf(path);
        const struct stat before = [&] {
            struct stat info {};
            ::stat(path.c_str(), &info);
            return info;
        }();
        for (const WalkMode mode : {WALK_ENCRYPT, WALK_DECRYPT}) {
            jobs.BeginBatch();
            jobs.RunPaths({path}, mode, TEST_PASSWORD);
            ASSERT_EQ(view.Failure(), std::vector<std::string>());
            EXPECT_EQ(AccessListOf(path), list) << (mode == WALK_ENCRYPT ? "encrypted" : "decrypted");
            struct stat after {};
            ::stat(path.c_str(), &after);
            EXPECT_EQ(after.st_mode & 07777, before.st_mode & 07777);
            if (c.attributes) {
                EXPECT_EQ(Attribute(path, "user.origin"), "downloaded");
                EXPECT_EQ(Attribute(path, "security.ostrilan-test"), "label");
            }
        }
        EXPECT_EQ(ReadText(path), std::string("the content of ") + c.name);
        EXPECT_EQ(OwnFilesIn(sub), std::vector<std::string>());
    }
}

// Every write of a seal and of an unseal is watched: from the first byte that reaches the
// temporary file on, it carries the file's own list, never the folder's default one.
TEST_F(MetadataTest, TheTemporaryFileCarriesTheFilesListBeforeItsFirstByte) {
    const std::string path = folder.File("private.txt");
    WriteText(path, "for the owner and one named reader");
    ASSERT_EQ(0, ::chmod(path.c_str(), 0600));
    SetAccessList("-m u:nobody:r,g::-", path);
    SetAccessList("-d -m u:daemon:rw,g::rw,o::r", folder.Path());
    const std::string list = AccessListOf(path);

    struct Seen {
        std::string folder;
        std::vector<std::pair<int64_t, std::string>> lists;  // the temporary file's length and list, at each write
    };
    static void (*const watch)(void*) = [](void* context) {
        auto* seen = static_cast<Seen*>(context);
        for (const std::string& name : OwnFilesIn(seen->folder)) {
            const std::string temporary = platform::JoinPath(seen->folder, name);
            seen->lists.emplace_back(platform::FileLength(temporary), AccessListOf(temporary));
        }
        platform::faults::Hook(platform::faults::Op::Write, 1, watch, seen);
    };
    for (const WalkMode mode : {WALK_ENCRYPT, WALK_DECRYPT}) {
        SCOPED_TRACE(mode == WALK_ENCRYPT ? "encrypting" : "decrypting");
        Seen seen{folder.Path(), {}};
        platform::faults::Hook(platform::faults::Op::Write, 1, watch, &seen);
        jobs.BeginBatch();
        jobs.RunPaths({path}, mode, TEST_PASSWORD);
        platform::faults::Disarm();
        ASSERT_EQ(view.Failure(), std::vector<std::string>());
        // The last write seen while the file was still empty is its first byte's.
        size_t first = seen.lists.size();
        for (size_t i = 0; i < seen.lists.size(); ++i)
            if (seen.lists[i].first == 0) first = i;
        ASSERT_LT(first, seen.lists.size()) << "no write into the temporary file was seen";
        for (size_t i = first; i < seen.lists.size(); ++i)
            EXPECT_EQ(seen.lists[i].second, list) << "at write " << i << ", length " << seen.lists[i].first;
        EXPECT_EQ(AccessListOf(path), list);
    }
}

// Run as another user than root, a job cannot give the new file an owner that is not its
// own, a group it is not in, or an attribute of the system's: the file stays as it is and
// the line says what could not be kept.
TEST_F(MetadataTest, WhatCannotBeKeptRefusesTheFileWithItsReason) {
    if (::geteuid() != 0) GTEST_SKIP() << "needs root to give files away and to run a job as nobody";
    ASSERT_EQ(0, ::chmod(folder.Path().c_str(), 0777));
    // Not in the folder all may write: a private folder there would be refused.
    BuildTreeFolder state("-state");
    ASSERT_EQ(0, ::chmod(state.Path().c_str(), 0755));
    const std::string program = state.File("nobody's private folder");
    fs::create_directory(program);
    ASSERT_EQ(0, ::chown(program.c_str(), NOBODY, NOGROUP));
    const struct Case {
        const char* name;
        uid_t owner;
        gid_t group;
        bool systemAttribute;
        const char* suffix;
    } cases[] = {
        {"another owner", OTHER_USER, NOGROUP, false, SUFFIX_OWNER_NOT_KEPT},
        {"another group", NOBODY, OTHER_GROUP, false, SUFFIX_GROUP_NOT_KEPT},
        {"system attribute", NOBODY, NOGROUP, true, SUFFIX_ATTRIBUTES_NOT_KEPT},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = folder.File(c.name);
        const std::string content = std::string("written by ") + c.name;
        WriteText(path, content);
        ASSERT_EQ(0, ::chmod(path.c_str(), 0666));
        if (c.systemAttribute) SetAttribute(path, "security.ostrilan-test", "label");
        ASSERT_EQ(0, ::chown(path.c_str(), c.owner, c.group));
        // Refused encrypting; then, once root has encrypted it, refused decrypting.
        for (const WalkMode mode : {WALK_ENCRYPT, WALK_DECRYPT}) {
            if (mode == WALK_DECRYPT) {
                jobs.BeginBatch();
                jobs.RunPaths({path}, WALK_ENCRYPT, TEST_PASSWORD);
                ASSERT_EQ(view.Success(), std::vector<std::string>{path + SUFFIX_ENCRYPTED});
            }
            const Bytes before = ReadBytes(path);
            EXPECT_EQ(LinesOfAJobAsNobody(program, path, mode), path + c.suffix + "\n");
            EXPECT_TRUE(ReadBytes(path) == before);
            struct stat info {};
            ::stat(path.c_str(), &info);
            EXPECT_EQ(info.st_uid, c.owner);
            EXPECT_EQ(info.st_gid, c.group);
        }
        jobs.BeginBatch();
        jobs.RunPaths({path}, WALK_DECRYPT, TEST_PASSWORD);
        EXPECT_EQ(ReadText(path), content);
    }
    std::vector<std::string> left = OwnFilesIn(folder.Path());
    EXPECT_EQ(left, std::vector<std::string>());
    EXPECT_EQ(OwnFilesIn(program), std::vector<std::string>());
}

}  // namespace
