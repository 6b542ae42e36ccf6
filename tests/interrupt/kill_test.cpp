// Kills the command-line tool at random moments while it encrypts or decrypts a file.
// Whatever the moment, once the next run of the tool has started (and so put back any
// head it was writing), the file is the old one or the complete new one.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <random>
#include <string>
#include <thread>

#include "jobs/crypt_jobs.h"
#include "tests/faults/whole_file.h"
#include "tests/interrupt/tool_process.h"
#include "tests/support/test_files.h"

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

namespace {

const char PASSWORD[] = "kill-测试";

int KillsPerFile() {
    if (const char* count = std::getenv("OSTRILAN_KILLS_PER_FILE")) return std::atoi(count);
#ifdef OSTRILAN_RELIABILITY_LIGHT
    return 20;
#else
    return 70;
#endif
}

unsigned Seed() {
    if (const char* seed = std::getenv("OSTRILAN_SEED")) return static_cast<unsigned>(std::strtoul(seed, nullptr, 10));
    return static_cast<unsigned>(std::random_device{}());
}

std::vector<std::string> NamesIn(const std::string& folder) {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder)) names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

struct Form {
    const char* name;
    size_t size;
    bool text;
};

class KillTest : public ::testing::TestWithParam<Form> {
protected:
    void SetUp() override {
        // The tool keeps its head journal and temporary files beside itself: give it a folder of its own.
        m_tool = m_bin.File("ostrilan");
        fs::copy_file(OSTRILAN_TOOL, m_tool);
        m_path = m_files.File("片段 " + std::string(GetParam().name));
        m_settlePath = m_settle.File("plain.txt");
        WriteText(m_settlePath, "a plain text file");
    }

    int Full(const char* action, const std::string& path) {
        return RunTool(m_tool, {action, "--password-stdin", path}, PASSWORD);
    }

    long TimedRun(const char* action) {
        const auto started = Clock::now();
        EXPECT_EQ(0, Full(action, m_path)) << action;
        return static_cast<long>(
            std::chrono::duration_cast<std::chrono::microseconds>(Clock::now() - started).count());
    }

    // Any later run starts by completing a pending head journal; this one touches nothing else.
    void Settle() {
        if (fs::exists(m_bin.File(HEAD_JOURNAL_NAME))) ++m_journals;
        ASSERT_EQ(0, Full("decrypt", m_settlePath));
        EXPECT_EQ(std::vector<std::string>{"ostrilan"}, NamesIn(m_bin.Path())) << "left beside the tool";
    }

    // A changed file must be a complete encrypted file: a copy of it decrypts to the original.
    bool DecryptsToOriginal(const Bytes& plain) {
        const std::string copy = m_check.File("copy");
        fs::copy_file(m_path, copy, fs::copy_options::overwrite_existing);
        const bool decrypted = Full("decrypt", copy) == 0 && ReadWholeFile(copy) == plain;
        fs::remove(copy);
        return decrypted;
    }

    ScratchDir m_bin;
    ScratchDir m_files;
    ScratchDir m_settle;
    ScratchDir m_check;
    std::string m_tool;
    std::string m_path;
    std::string m_settlePath;
    int m_journals = 0;
};

TEST_P(KillTest, AKilledRunLeavesTheOldFileOrTheNewOne) {
    const Form& form = GetParam();
    const unsigned seed = Seed();
    std::printf("[ seed     ] OSTRILAN_SEED=%u\n", seed);
    std::mt19937 random(seed);
    const Bytes plain = form.text ? TextBytes(form.size, 3) : RandomBytes(form.size, 3);
    WriteBytes(m_path, plain);

    // How long each whole run takes, so the kills fall across all of it.
    // The faster of two runs each: a cold first run would put most kills before the work.
    long encryptMicros = TimedRun("encrypt");
    long decryptMicros = TimedRun("decrypt");
    encryptMicros = std::min(encryptMicros, TimedRun("encrypt"));
    decryptMicros = std::min(decryptMicros, TimedRun("decrypt"));
    ASSERT_EQ(plain, ReadWholeFile(m_path));
    std::uniform_int_distribution<long> encryptMoment(0, encryptMicros + encryptMicros / 10);
    std::uniform_int_distribution<long> decryptMoment(0, decryptMicros + decryptMicros / 10);

    bool encrypted = false;
    Bytes current = plain;
    int kills = 0, finished = 0, changed = 0, losses = 0;
    for (int round = 0; round < KillsPerFile(); ++round) {
        const char* action = encrypted ? "decrypt" : "encrypt";
        {
            CToolProcess process(m_tool, {action, "--password-stdin", m_path}, PASSWORD);
            ASSERT_TRUE(process.Started());
            const long micros = encrypted ? decryptMoment(random) : encryptMoment(random);
            std::this_thread::sleep_for(std::chrono::microseconds(micros));
            if (process.Kill()) {
                ++kills;
            } else {
                ++finished;
                EXPECT_EQ(0, process.Wait()) << action << " run " << round;
            }
        }
        Settle();
        const Bytes now = ReadWholeFile(m_path);
        if (now == current) continue;
        ++changed;
        const bool whole = encrypted ? now == plain : DecryptsToOriginal(plain);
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
    EXPECT_EQ(plain, ReadWholeFile(m_path));
    ASSERT_EQ(0, Full("encrypt", m_path));
    ASSERT_EQ(0, Full("decrypt", m_path));
    EXPECT_EQ(plain, ReadWholeFile(m_path));
    EXPECT_EQ(std::vector<std::string>{fs::path(m_path).filename().string()}, NamesIn(m_files.Path()))
        << "left beside the file";
    EXPECT_EQ(std::vector<std::string>{"ostrilan"}, NamesIn(m_bin.Path()));

    std::printf("[ figures  ] %s: %d interruptions, %d runs finished first, %d changed the file, %d journals put back, "
                "%d losses\n",
                form.name, kills, finished, changed, m_journals, losses);
    RecordProperty("interruptions", kills);
    RecordProperty("losses", losses);
}

const Form FORMS[] = {
    {"Tiny", 5, true},
    {"Chunks", 3 * 179200 + 77, false},
    {"Large", static_cast<size_t>(LARGE_FILE_SIZE) + 1000, true},
};

INSTANTIATE_TEST_SUITE_P(Forms, KillTest, ::testing::ValuesIn(FORMS),
                         [](const ::testing::TestParamInfo<Form>& info) { return std::string(info.param.name); });

}  // namespace
