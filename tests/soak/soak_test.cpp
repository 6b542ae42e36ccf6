// A tree of files of every form, encrypted and decrypted several times by the tool, must end
// byte for byte and time for time as it began; links to folders are never followed.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <fcntl.h>
#include <sys/stat.h>
#include <vector>

#include "jobs/crypt_jobs.h"
#include "tests/support/child_process.h"
#include "tests/support/reliability.h"
#include "tests/support/test_files.h"

namespace fs = std::filesystem;

namespace {

// The password as the tool reads it on its standard input.
const char PASSWORD_LINE[] = "soak 口令\n";

// What a round must do to a file.
enum class Fate {
    Transformed,  // encrypted, then decrypted back
    LeftAlone     // refused (empty, taken for encrypted, does not compress): never changed
};

struct Entry {
    std::string path;
    uint64_t size;
    uint64_t digest;
    Fate fate;
    struct timespec times[2];  // access, write: as set when the tree was made
};

uint64_t Digest(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    uint64_t hash = 1469598103934665603ull;
    char buffer[65536];
    while (in.read(buffer, sizeof buffer) || in.gcount() > 0) {
        for (std::streamsize i = 0; i < in.gcount(); ++i) hash = (hash ^ static_cast<uint8_t>(buffer[i])) * 1099511628211ull;
    }
    return hash;
}

void SetTimes(const std::string& path, const struct timespec times[2]) {
    ASSERT_EQ(0, ::utimensat(AT_FDCWD, path.c_str(), times, AT_SYMLINK_NOFOLLOW)) << path;
}

class CSoakTree {
public:
    CSoakTree(const std::string& root, int fileCount, bool withLarge, std::mt19937& random) : m_root(root) {
        const char* folderNames[] = {"视频", "docs", "照片 2026", "深层"};
        std::vector<std::string> folders{root};
        for (int i = 0; i < 12; ++i) {
            const std::string parent = folders[random() % folders.size()];
            folders.push_back(parent + "/" + folderNames[i % 4] + std::to_string(i));
            fs::create_directory(folders.back());
        }
        for (int i = 0; i < fileCount; ++i) AddFile(folders[i % folders.size()], i, random);
        if (withLarge) {
            AddLarge(folders[1] + "/大文件 just below.txt", LARGE_FILE_SIZE - 1, true, Fate::Transformed);
            AddLarge(folders[2] + "/大文件 at.txt", LARGE_FILE_SIZE, true, Fate::Transformed);
            // Random bytes do not compress: refused, unchanged.
            AddLarge(folders[3] + "/已压缩.bin", LARGE_FILE_SIZE + 3, false, Fate::LeftAlone);
        }
        // A link back up (a cycle) and a link out of the tree: neither may be followed.
        fs::create_directory_symlink("..", folders[5] + "/回到上层");
        m_outside = root + "-outside";
        fs::create_directory(m_outside);
        WriteText(m_outside + "/outside.txt", "must never be encrypted");
        fs::create_directory_symlink(m_outside, folders[6] + "/外部链接");
    }
    ~CSoakTree() {
        std::error_code ec;
        fs::remove_all(m_outside, ec);
    }

    std::vector<Entry>& Entries() { return m_entries; }
    const std::string& Outside() const { return m_outside; }

private:
    void AddFile(const std::string& folder, int i, std::mt19937& random) {
        static const size_t boundaries[] = {15, 16, 17, 179183, 179184, 179199, 179200, 179201, 358400, 358417};
        const std::string base = folder + "/" + (i % 3 == 0 ? "文件" : "file") + std::to_string(i);
        Bytes bytes;
        std::string path = base + ".bin";
        Fate fate = Fate::Transformed;
        bool readOnly = false;
        switch (i % 10) {
        case 0:
            fate = Fate::LeftAlone;  // empty
            break;
        case 1:
            bytes = RandomBytes(1 + random() % 64, i);
            break;
        case 2:
            bytes = TextBytes(100 + random() % 20000, i);
            path = base + ".txt";
            break;
        case 3:
            bytes = RandomBytes(boundaries[random() % 10], i);
            break;
        case 4: {
            // A log that starts with a date: taken for encrypted, so never touched.
            const std::string text = "2026-12-22 04:30:00 " + std::string(100 + random() % 500, '.');
            bytes.assign(text.begin(), text.end());
            fate = Fate::LeftAlone;
            path = base + " 日志.log";
            break;
        }
        case 5:
            bytes = TextBytes(1000 + random() % 5000, i);
            readOnly = true;
            path = base + " 只读.txt";
            break;
        case 6:
            bytes = RandomBytes(20000 + random() % 400000, i);
            break;
        default:
            bytes = TextBytes(1 + random() % 3000, i);
            path = base + " 中文名称.txt";
            break;
        }
        WriteBytes(path, bytes);
        Record(path, fate, i);
        if (readOnly) fs::permissions(path, fs::perms::owner_write | fs::perms::group_write | fs::perms::others_write,
                                      fs::perm_options::remove);
    }

    void AddLarge(const std::string& path, int64_t size, bool text, Fate fate) {
        WriteBytes(path, text ? TextBytes(static_cast<size_t>(size), 11) : RandomBytes(static_cast<size_t>(size), 11));
        Record(path, fate, static_cast<int>(m_entries.size()));
    }

    void Record(const std::string& path, Fate fate, int i) {
        Entry entry{path, fs::file_size(path), Digest(path), fate, {}};
        // Distinct times well in the past, nanoseconds included, so a lost or rounded time shows.
        entry.times[0] = {1600000000 + i, 123456789};
        entry.times[1] = {1500000000 + 7 * i, 987654321};
        SetTimes(path, entry.times);
        m_entries.push_back(entry);
    }

    std::string m_root;
    std::string m_outside;
    std::vector<Entry> m_entries;
};

int CountLinesEnding(const std::string& path, const std::string& suffix) {
    std::ifstream in(path);
    int count = 0;
    for (std::string line; std::getline(in, line);)
        if (line.size() >= suffix.size() && line.compare(line.size() - suffix.size(), suffix.size(), suffix) == 0)
            ++count;
    return count;
}

std::vector<std::string> Leftovers(const std::string& root) {
    std::vector<std::string> found;
    for (auto it = fs::recursive_directory_iterator(root); it != fs::recursive_directory_iterator(); ++it)
        if (it->path().filename().string().rfind(".ostrilan-", 0) == 0) found.push_back(it->path().string());
    return found;
}

TEST(Soak, ATreeEndsAsItBeganAfterRoundsOfEncryptionAndDecryption) {
    const int fileCount = ReliabilitySetting("OSTRILAN_SOAK_FILES", 300, 2000);
    const int rounds = ReliabilitySetting("OSTRILAN_SOAK_ROUNDS", 2, 2);
    const bool withLarge = ReliabilitySetting("OSTRILAN_SOAK_LARGE", 1, 1) != 0;
    const unsigned seed = static_cast<unsigned>(ReliabilitySetting("OSTRILAN_SEED", 5, 5));
    std::printf("[ soak     ] %d files, %d rounds, seed %u\n", fileCount, rounds, seed);
    std::mt19937 random(seed);

    ScratchDir scratch;
    // The tool's journals, head copies and lock go to a private folder of this test's own.
    setenv("XDG_STATE_HOME", scratch.MakeFolder("state").c_str(), 1);
    const std::string bin = scratch.MakeFolder("bin");
    const std::string tool = bin + "/ostrilan";
    fs::copy_file(OSTRILAN_TOOL, tool);
    const std::string root = scratch.MakeFolder("树");
    CSoakTree tree(root, fileCount, withLarge, random);
    std::vector<Entry>& entries = tree.Entries();
    int transformed = 0;
    for (const Entry& entry : entries) transformed += entry.fate == Fate::Transformed;
    const std::string out = scratch.File("stdout.txt");
    int losses = 0;

    for (int round = 1; round <= rounds; ++round) {
        // Failures are expected (empty, taken for encrypted, incompressible): status 1, never 2.
        EXPECT_EQ(1, RunChild(tool, {"encrypt", "--password-stdin", root}, PASSWORD_LINE, out)) << "round " << round;
        EXPECT_EQ(transformed, CountLinesEnding(out, SUFFIX_ENCRYPTED)) << "round " << round;
        for (const Entry& entry : entries) {
            const bool same = Digest(entry.path) == entry.digest && fs::file_size(entry.path) == entry.size;
            EXPECT_EQ(entry.fate == Fate::LeftAlone, same) << entry.path << " after encryption, round " << round;
            SetTimes(entry.path, entry.times);  // undo the reads just made
        }
        for (Entry& entry : entries) {
            // The reads of the check bumped the access times; the tool must keep what it finds.
            struct stat info;
            ASSERT_EQ(0, ::stat(entry.path.c_str(), &info));
            entry.times[0] = info.st_atim;
        }

        EXPECT_EQ(1, RunChild(tool, {"decrypt", "--password-stdin", root}, PASSWORD_LINE, out)) << "round " << round;
        EXPECT_EQ(transformed, CountLinesEnding(out, SUFFIX_DECRYPTED)) << "round " << round;
        for (const Entry& entry : entries) {
            struct stat info;
            ASSERT_EQ(0, ::stat(entry.path.c_str(), &info)) << entry.path;
            EXPECT_EQ(entry.times[1].tv_sec, info.st_mtim.tv_sec) << entry.path;
            EXPECT_EQ(entry.times[1].tv_nsec, info.st_mtim.tv_nsec) << entry.path;
            if (entry.fate == Fate::Transformed) {
                // A refused file was read by the probe and may show it; a changed one gets its times back.
                EXPECT_EQ(entry.times[0].tv_sec, info.st_atim.tv_sec) << entry.path;
                EXPECT_EQ(entry.times[0].tv_nsec, info.st_atim.tv_nsec) << entry.path;
            }
            if (Digest(entry.path) != entry.digest || static_cast<uint64_t>(info.st_size) != entry.size) {
                ++losses;
                ADD_FAILURE() << entry.path << " is not as it began after round " << round;
            }
            SetTimes(entry.path, entry.times);
        }
        EXPECT_EQ(std::vector<std::string>{}, Leftovers(root)) << "round " << round;
        EXPECT_EQ(std::vector<std::string>{}, Leftovers(scratch.File("state"))) << "round " << round;
        EXPECT_EQ(std::vector<std::string>{"ostrilan"}, NamesIn(bin)) << "left beside the tool, round " << round;
    }
    EXPECT_EQ("must never be encrypted", ReadText(tree.Outside() + "/outside.txt"));
    std::printf("[ figures  ] %zu files soaked (%d changed each round), %d rounds, %d losses\n", entries.size(),
                transformed, rounds, losses);
    RecordProperty("files_soaked", static_cast<int>(entries.size()));
    RecordProperty("losses", losses);
}

}  // namespace
