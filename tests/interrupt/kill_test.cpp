// Kills the command-line tool at random moments while it encrypts or decrypts a file.
// Whatever the moment, once the next run of the tool has started (and so completed any
// head it was writing), the file is the old one or the complete new one. The strong
// container's head form is completed both ways: an encryption forward, a decryption back.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <thread>

#include <stdlib.h>

#include "jobs/crypt_jobs.h"
#include "tests/support/child_process.h"
#include "tests/support/reliability.h"
#include "tests/support/test_files.h"

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

namespace {

// The password as the tool reads it on its standard input.
const char PASSWORD_LINE[] = "kill-测试\n";

int KillsPerFile() { return ReliabilitySetting("OSTRILAN_KILLS_PER_FILE", 20, 70); }

unsigned Seed() {
    if (const char* seed = std::getenv("OSTRILAN_SEED")) return static_cast<unsigned>(std::strtoul(seed, nullptr, 10));
    return static_cast<unsigned>(std::random_device{}());
}

struct Form {
    const char* name;
    size_t size;
    bool text;
    bool strong = false;  // encrypted with --strong
};

class CKillFixture : public ::testing::Test {
protected:
    void SetUp() override {
        // The tool keeps its journals, head copies and lock in the user's private folder: give
        // the runs of this test one of their own.
        setenv("XDG_STATE_HOME", m_state.Path().c_str(), 1);
        m_private = platform::JoinPath(m_state.Path(), "ostrilan");
        m_tool = m_bin.File("ostrilan");
        fs::copy_file(OSTRILAN_TOOL, m_tool);
        m_settlePath = m_settle.File("plain.txt");
        WriteText(m_settlePath, "a plain text file");
    }

    // The tool's arguments for one run.
    std::vector<std::string> Arguments(const char* action, const std::string& path) const {
        std::vector<std::string> args{action, "--password-stdin", path};
        if (m_strong && std::string(action) == "encrypt") args.insert(args.begin() + 1, "--strong");
        return args;
    }

    // A whole run; what it printed on standard error goes into the test's output when it fails.
    int Full(const char* action, const std::string& path) {
        const int status = RunChild(m_tool, Arguments(action, path), PASSWORD_LINE, "", ErrorsPath());
        if (status != 0) {
            std::printf("%s %s: status %d\n", action, path.c_str(), status);
            for (const std::string& line : LastErrorLines()) std::printf("  %s\n", line.c_str());
        }
        return status;
    }
    std::vector<std::string> LastErrorLines() {
        std::vector<std::string> lines;
        std::ifstream in(ErrorsPath());
        for (std::string line; std::getline(in, line);)
            if (!line.empty()) lines.push_back(line);
        return lines;
    }
    std::string ErrorsPath() const { return m_check.File("stderr.txt"); }

    // How long a whole run takes: the faster of two, since a cold first run would put most
    // kills before the work. Runs encrypt, decrypt, encrypt, decrypt.
    void TimeRuns(const std::string& path, long& encryptMicros, long& decryptMicros) {
        encryptMicros = TimedRun("encrypt", path);
        decryptMicros = TimedRun("decrypt", path);
        encryptMicros = std::min(encryptMicros, TimedRun("encrypt", path));
        decryptMicros = std::min(decryptMicros, TimedRun("decrypt", path));
    }

    long TimedRun(const char* action, const std::string& path) {
        const auto started = Clock::now();
        EXPECT_EQ(0, Full(action, path)) << action;
        return static_cast<long>(
            std::chrono::duration_cast<std::chrono::microseconds>(Clock::now() - started).count());
    }

    // Any later run starts by completing a pending head journal; this one touches nothing else.
    void Settle() {
        for (const std::string& name : OwnFilesIn(m_private))
            if (platform::IsOwnName(name, JOURNAL_KIND)) ++m_journals;
        ASSERT_EQ(0, Full("decrypt", m_settlePath));
        EXPECT_EQ(std::vector<std::string>{"ostrilan"}, NamesIn(m_bin.Path())) << "left beside the tool";
        EXPECT_EQ(std::vector<std::string>(), OwnFilesIn(m_private)) << "left in the private folder";
    }

    // Something a run leaves only while it works: a journal or copy in the private folder, or
    // more files beside the test's files than the run started with.
    bool WorkInProgress(size_t namesAtStart) {
        return !OwnFilesIn(m_private).empty() || NamesIn(m_files.Path()).size() > namesAtStart;
    }
    bool HeadInProgress() {
        const std::vector<std::string> names = OwnFilesIn(m_private);
        return std::any_of(names.begin(), names.end(),
                           [](const std::string& name) { return platform::IsOwnName(name, JOURNAL_KIND); });
    }

    // Waits for the first sign of work (of a head write when `head`) while the run goes on:
    // however slow a loaded machine makes it, the kill that follows lands in the work.
    void AwaitWork(bool head, size_t namesAtStart, CChildProcess& process) {
        while (process.Running() && !(head ? HeadInProgress() : WorkInProgress(namesAtStart))) {
        }
    }

    // A run whose kills all came before or after the work proves nothing.
    void ExpectKillsMidJob(int midJob, bool head) {
        EXPECT_GT(midJob, 0) << "inconclusive: no kill interrupted real work";
        if (head) {
            EXPECT_GT(m_journals, 0) << "inconclusive: no head write was interrupted and put back";
        }
    }

    // A changed file must be a complete encrypted file: a copy of it decrypts to the original.
    bool DecryptsToOriginal(const std::string& path, const Bytes& plain) {
        const std::string copy = m_check.File("copy");
        fs::copy_file(path, copy, fs::copy_options::overwrite_existing);
        const bool decrypted = Full("decrypt", copy) == 0 && ReadBytes(copy) == plain;
        fs::remove(copy);
        return decrypted;
    }

    ScratchDir m_state;
    std::string m_private;
    ScratchDir m_bin;
    ScratchDir m_files;
    ScratchDir m_settle;
    ScratchDir m_check;
    std::string m_tool;
    std::string m_settlePath;
    int m_journals = 0;
    bool m_strong = false;
};

class KillTest : public CKillFixture, public ::testing::WithParamInterface<Form> {
protected:
    void SetUp() override {
        CKillFixture::SetUp();
        m_path = m_files.File("片段 " + std::string(GetParam().name));
        m_strong = GetParam().strong;
    }
    std::string m_path;
};

TEST_P(KillTest, AKilledRunLeavesTheOldFileOrTheNewOne) {
    const Form& form = GetParam();
    const unsigned seed = Seed();
    std::printf("[ seed     ] OSTRILAN_SEED=%u\n", seed);
    std::mt19937 random(seed);
    const Bytes plain = form.text ? TextBytes(form.size, 3) : RandomBytes(form.size, 3);
    WriteBytes(m_path, plain);

    long encryptMicros = 0, decryptMicros = 0;
    TimeRuns(m_path, encryptMicros, decryptMicros);
    ASSERT_EQ(plain, ReadBytes(m_path));
    std::uniform_int_distribution<long> encryptMoment(0, encryptMicros + encryptMicros / 10);
    std::uniform_int_distribution<long> decryptMoment(0, decryptMicros + decryptMicros / 10);

    const bool head = form.size >= static_cast<size_t>(LARGE_FILE_SIZE);
    bool encrypted = false;
    Bytes current = plain;
    int kills = 0, midJob = 0, finished = 0, changed = 0, losses = 0;
    // Random moments first; then, until one lands, kills aimed at the work itself.
    const int aimed = 20;
    for (int round = 0; round < KillsPerFile() + aimed; ++round) {
        const bool aim = round >= KillsPerFile();
        if (aim && midJob > 0 && (!head || m_journals > 0)) break;
        const char* action = encrypted ? "decrypt" : "encrypt";
        {
            // A killed seal's ".enc" stays until the file's next seal; only new names count.
            const size_t names = NamesIn(m_files.Path()).size();
            CChildProcess process(m_tool, Arguments(action, m_path), PASSWORD_LINE);
            ASSERT_TRUE(process.Started());
            const long micros = encrypted ? decryptMoment(random) : encryptMoment(random);
            if (aim)
                AwaitWork(head, names, process);
            else
                std::this_thread::sleep_for(std::chrono::microseconds(micros));
            if (process.Kill()) {
                ++kills;
                midJob += WorkInProgress(names);
            } else {
                ++finished;
                EXPECT_EQ(0, process.Wait()) << action << " run " << round;
            }
        }
        Settle();
        const Bytes now = ReadBytes(m_path);
        if (now == current) continue;
        ++changed;
        const bool whole = encrypted ? now == plain : DecryptsToOriginal(m_path, plain);
        if (!whole) {
            ++losses;
            ADD_FAILURE() << action << " run " << round << " left a third state (" << now.size() << " bytes)";
            break;
        }
        encrypted = !encrypted;
        current = now;
    }

    // A later run does the right thing with whatever was left.
    if (encrypted) {
        ASSERT_EQ(0, Full("decrypt", m_path));
    }
    EXPECT_EQ(plain, ReadBytes(m_path));
    ASSERT_EQ(0, Full("encrypt", m_path));
    ASSERT_EQ(0, Full("decrypt", m_path));
    EXPECT_EQ(plain, ReadBytes(m_path));
    EXPECT_EQ(std::vector<std::string>{fs::path(m_path).filename().string()}, NamesIn(m_files.Path()))
        << "left beside the file";
    EXPECT_EQ(std::vector<std::string>{"ostrilan"}, NamesIn(m_bin.Path()));

    std::printf("[ figures  ] %s: %d interruptions (%d mid-job), %d runs finished first, %d changed the file, %d journals "
                "put back, %d losses\n",
                form.name, kills, midJob, finished, changed, m_journals, losses);
    ExpectKillsMidJob(midJob, head);
    RecordProperty("interruptions", kills);
    RecordProperty("losses", losses);
}

const Form FORMS[] = {
    {"Tiny", 5, true},
    {"Chunks", 3 * 179200 + 77, false},
    {"Large", static_cast<size_t>(LARGE_FILE_SIZE) + 1000, true},
    {"StrongChunks", 3 * 179200 + 77, false, true},
    {"StrongLarge", static_cast<size_t>(LARGE_FILE_SIZE) + 1000, true, true},
};

using KillFolderTest = CKillFixture;

// One run over a folder of every form, killed anywhere in its walk: each file on its own is old or new.
TEST_F(KillFolderTest, AKilledFolderRunLeavesEveryFileOldOrNew) {
    const unsigned seed = Seed();
    std::printf("[ seed     ] OSTRILAN_SEED=%u\n", seed);
    std::mt19937 random(seed);
    struct Item {
        std::string path;
        Bytes plain;
        Bytes current;
        bool encrypted;
    };
    std::vector<Item> items;
    const size_t sizes[] = {1, 16, 179184, 179200, 179201, 700000, static_cast<size_t>(LARGE_FILE_SIZE) + 5};
    for (size_t size : sizes) {
        const std::string path = m_files.File("文件 " + std::to_string(size));
        const Bytes plain = size % 2 ? TextBytes(size, 4) : RandomBytes(size, 4);
        WriteBytes(path, plain);
        items.push_back({path, plain, plain, false});
    }
    const std::string folder = m_files.Path();
    long encryptMicros = 0, decryptMicros = 0;
    TimeRuns(folder, encryptMicros, decryptMicros);
    const long longest = std::max(encryptMicros, decryptMicros);
    std::uniform_int_distribution<long> moment(0, longest + longest / 10);

    int kills = 0, midJob = 0, changed = 0, losses = 0;
    const int aimed = 20;
    for (int round = 0; round < KillsPerFile() + aimed; ++round) {
        const bool aim = round >= KillsPerFile();
        if (aim && midJob > 0 && m_journals > 0) break;
        const char* action = round % 2 ? "decrypt" : "encrypt";
        {
            // Partial ".enc" files of earlier kills stay in the folder; only new names count.
            const size_t names = NamesIn(folder).size();
            CChildProcess process(m_tool, {action, "--password-stdin", folder}, PASSWORD_LINE);
            ASSERT_TRUE(process.Started());
            if (aim)
                AwaitWork(true, names, process);
            else
                std::this_thread::sleep_for(std::chrono::microseconds(moment(random)));
            if (process.Kill()) {
                ++kills;
                midJob += WorkInProgress(names);
            } else {
                // A folder with files of both kinds ends with failure lines: status 1, never 2.
                const int status = process.Wait();
                EXPECT_TRUE(status == 0 || status == 1) << action << " run " << round << ": " << status;
            }
        }
        Settle();
        for (Item& item : items) {
            const Bytes now = ReadBytes(item.path);
            if (now == item.current) continue;
            ++changed;
            const bool whole = item.encrypted ? now == item.plain : DecryptsToOriginal(item.path, item.plain);
            if (!whole) {
                ++losses;
                ADD_FAILURE() << action << " run " << round << " left " << item.path << " in a third state";
            }
            item.encrypted = !item.encrypted;
            item.current = now;
        }
        if (losses) break;
    }

    // Later runs over the folder do the right thing with every file. A seal killed before its
    // rename leaves its partial temporary file beside the file: the next walk that meets it
    // removes it without a line.
    for (const char* action : {"decrypt", "encrypt", "decrypt"}) {
        EXPECT_EQ(0, Full(action, folder)) << action;
        if (std::string(action) == "encrypt") {
            for (const Item& item : items) EXPECT_TRUE(DecryptsToOriginal(item.path, item.plain)) << item.path;
        } else {
            for (const Item& item : items) EXPECT_EQ(item.plain, ReadBytes(item.path)) << item.path;
        }
    }
    const int leftovers = static_cast<int>(OwnFilesIn(folder).size());
    for (const std::string& name : NamesIn(folder))
        EXPECT_TRUE(std::any_of(items.begin(), items.end(),
                                [&](const Item& item) { return fs::path(item.path).filename() == name; }))
            << "a file nobody made: " << name;
    EXPECT_EQ(std::vector<std::string>{"ostrilan"}, NamesIn(m_bin.Path()));
    std::printf("[ figures  ] folder of %zu files: %d interruptions (%d mid-job), %d files changed, %d journals put "
                "back, %d temporary files left, %d losses\n",
                items.size(), kills, midJob, changed, m_journals, leftovers, losses);
    ExpectKillsMidJob(midJob, true);
    RecordProperty("interruptions", kills);
    RecordProperty("losses", losses);
}

using KillElsewhereTest = CKillFixture;

// A head job given a relative name is killed in one working folder; the next run starts in
// another, where a file of the same name and content lies. Only the first file is put back.
TEST_F(KillElsewhereTest, AJournalPutsBackOnlyItsOwnFileWhateverTheWorkingFolder) {
    const unsigned seed = Seed();
    std::printf("[ seed     ] OSTRILAN_SEED=%u\n", seed);
    std::mt19937 random(seed);
    const std::string first = m_files.MakeFolder("first");
    const std::string second = m_files.MakeFolder("second");
    const Bytes plain = TextBytes(static_cast<size_t>(LARGE_FILE_SIZE) + 3, 9);
    const std::string path = platform::JoinPath(first, "movie"), twin = platform::JoinPath(second, "movie");
    WriteBytes(path, plain);
    WriteBytes(twin, plain);
    const fs::path startedIn = fs::current_path();
    fs::current_path(first);
    long encryptMicros = 0, decryptMicros = 0;
    TimeRuns("movie", encryptMicros, decryptMicros);
    std::uniform_int_distribution<long> moment(0, encryptMicros + encryptMicros / 10);

    int kills = 0, losses = 0;
    for (int round = 0; round < KillsPerFile() && !losses; ++round) {
        fs::current_path(first);
        {
            CChildProcess process(m_tool, {"encrypt", "--password-stdin", "movie"}, PASSWORD_LINE);
            ASSERT_TRUE(process.Started());
            std::this_thread::sleep_for(std::chrono::microseconds(moment(random)));
            kills += process.Kill();
        }
        fs::current_path(second);
        for (const std::string& name : OwnFilesIn(m_private))
            if (platform::IsOwnName(name, JOURNAL_KIND)) ++m_journals;
        EXPECT_EQ(0, Full("decrypt", "movie")) << "round " << round;
        if (!(ReadBytes(twin) == plain)) {
            ++losses;
            ADD_FAILURE() << "round " << round << ": the journal was applied to the other folder's file";
        }
        const Bytes now = ReadBytes(path);
        if (!(now == plain) && !DecryptsToOriginal(path, plain)) {
            ++losses;
            ADD_FAILURE() << "round " << round << ": the killed job's file is in a third state";
        }
        fs::current_path(first);
        if (!(now == plain)) {
            ASSERT_EQ(0, Full("decrypt", "movie"));
        }
    }
    fs::current_path(startedIn);
    EXPECT_TRUE(ReadBytes(path) == plain);
    EXPECT_EQ(std::vector<std::string>(), OwnFilesIn(m_private));
    std::printf("[ figures  ] relative name, other working folder: %d interruptions, %d journals put back, %d losses\n",
                kills, m_journals, losses);
    RecordProperty("interruptions", kills);
    RecordProperty("losses", losses);
}

INSTANTIATE_TEST_SUITE_P(Forms, KillTest, ::testing::ValuesIn(FORMS),
                         [](const ::testing::TestParamInfo<Form>& info) { return std::string(info.param.name); });

}  // namespace
