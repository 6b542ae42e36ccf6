// Every platform call of a walk over large files whose heads are in flight together fails
// in turn; after each, every file is the old one or the new one its line names, and the
// lines come in the walk's order.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "jobs/crypt_jobs.h"
#include "platform/faults.h"
#include "tests/support/journal_target.h"
#include "tests/support/recorded_jobs.h"
#include "tests/support/test_files.h"

using platform::faults::Kind;
using platform::faults::Op;

namespace {

const char PASSWORD[] = "parallel-密码";
const char SIGNATURE[] = "2026122518000000000";
const int FILES = 3;

class ParallelFaultWalk : public ::testing::Test {
protected:
    void SetUp() override {
        for (int i = 0; i < FILES; ++i) {
            m_paths.push_back(m_files.File("v" + std::to_string(i) + ".mkv"));
            m_plain.push_back(TextBytes(HEAD_SIZE, static_cast<uint32_t>(20 + i)));
            // The tail past the head is a hole: only heads are ever written.
            WriteBytes(m_paths[i], m_plain[i]);
            std::filesystem::resize_file(std::filesystem::u8path(m_paths[i]), static_cast<uintmax_t>(LARGE_FILE_SIZE));
        }
    }
    void TearDown() override { platform::faults::Disarm(); }

    static Bytes HeadOf(const std::string& path) {
        Bytes bytes = ReadBytes(path);
        bytes.resize(HEAD_SIZE);
        return bytes;
    }
    void PutHeads(const std::vector<Bytes>& heads) {
        for (int i = 0; i < FILES; ++i) {
            platform::File file;
            ASSERT_TRUE(file.Open(m_paths[i], platform::OpenMode::Update) && file.Write(heads[i].data(), HEAD_SIZE));
        }
    }

    // One walk of the folder as a batch; its lines, journal lines left out.
    std::vector<std::string> Walk(WalkMode mode) {
        CRecordedJobs run(m_program.Path());
        run.jobs.m_strSignatureText = SIGNATURE;
        run.jobs.BeginBatch();
        run.jobs.RunPaths({m_files.Path()}, mode, PASSWORD);
        run.jobs.EndBatch(mode);
        std::vector<std::string> lines;
        for (ListId list : {LIST_SUCCESS, LIST_FAIL})
            for (const std::string& line : run.view.Lines(list))
                if (line.find(SUFFIX_JOURNAL_KEPT) == std::string::npos) lines.push_back(line);
        // Back into the walk's order: each line starts with its file's path.
        std::sort(lines.begin(), lines.end());
        m_stopped = run.jobs.BatchStopped();
        return lines;
    }

    // The next batch's first job completes whatever a failed one left.
    void CleanUp(const std::string& where) {
        CRecordedJobs next(m_program.Path());
        EXPECT_TRUE(next.jobs.CompletePendingJournal()) << where;
        EXPECT_EQ(OwnFilesIn(m_program.Path()), std::vector<std::string>()) << where;
        EXPECT_FALSE(ReusedJournalPending(m_program.Path())) << where;
    }

    // Whether a file the line calls encrypted is a whole encrypted file: it decrypts to its
    // head. (Its bytes depend on how many heads were in flight beside it.)
    bool DecryptsBack(int i) {
        CRecordedJobs back(m_program.Path());
        return back.jobs.HeadDecrypt(m_paths[i], PASSWORD) && HeadOf(m_paths[i]) == m_plain[i];
    }

    void Check(const std::vector<std::string>& lines, WalkMode mode, const std::vector<Bytes>& before,
               const std::vector<Bytes>& after, const std::string& where) {
        CleanUp(where);
        const char* doneSuffix = mode == WALK_ENCRYPT ? SUFFIX_ENCRYPTED : SUFFIX_DECRYPTED;
        // A folder that could not be listed is named alone; a stopped batch names the files
        // before the one it stopped at; any other names each file once.
        const bool unlisted = lines == std::vector<std::string>{m_files.Path() + SUFFIX_FOLDER_UNREADABLE};
        const size_t named = unlisted ? 0 : lines.size();
        if (!m_stopped && !unlisted) {
            EXPECT_EQ(lines.size(), static_cast<size_t>(FILES)) << where;
        }
        for (size_t i = 0; i < named && i < static_cast<size_t>(FILES); ++i) {
            EXPECT_EQ(lines[i].compare(0, m_paths[i].size(), m_paths[i]), 0) << where << ": " << lines[i];
            const bool done = lines[i] == m_paths[i] + doneSuffix;
            const bool whole = !done                   ? HeadOf(m_paths[i]) == before[i]
                               : mode == WALK_DECRYPT ? HeadOf(m_paths[i]) == after[i]
                                                      : DecryptsBack(static_cast<int>(i));
            if (!whole) {
                ++m_losses;
                ADD_FAILURE() << where << ": " << m_paths[i] << " is neither as its line says: " << lines[i];
            }
        }
        for (size_t i = named; i < static_cast<size_t>(FILES); ++i)
            EXPECT_TRUE(HeadOf(m_paths[i]) == before[i]) << where << ": a file without a line changed";
    }

    void WalkFaults(WalkMode mode, const std::vector<Bytes>& before, const std::vector<Bytes>& after) {
        const char* doneSuffix = mode == WALK_ENCRYPT ? SUFFIX_ENCRYPTED : SUFFIX_DECRYPTED;
        PutHeads(before);
        platform::faults::Arm(Op::Open, 0);
        const std::vector<std::string> unfaulted = Walk(mode);
        int calls[static_cast<int>(Op::Count_)];
        for (int op = 0; op < static_cast<int>(Op::Count_); ++op) calls[op] = platform::faults::Calls(Op(op));
        platform::faults::Disarm();
        for (int i = 0; i < FILES; ++i) ASSERT_EQ(unfaulted[i], m_paths[i] + doneSuffix);
        for (int op = 0; op < static_cast<int>(Op::Count_); ++op) {
            for (int nth = 1; nth <= calls[op]; ++nth) {
                PutHeads(before);
                platform::faults::Arm(Op(op), nth, Kind::Fail);
                const std::vector<std::string> lines = Walk(mode);
                platform::faults::Disarm();
                ++m_injected;
                Check(lines, mode, before, after,
                      std::string(mode == WALK_ENCRYPT ? "encrypt" : "decrypt") + " op " + std::to_string(op) +
                          " call " + std::to_string(nth));
                if (HasFatalFailure()) return;
            }
        }
    }

    ScratchDir m_files;
    ScratchDir m_program;
    std::vector<std::string> m_paths;
    std::vector<Bytes> m_plain;
    bool m_stopped = false;
    int m_injected = 0;
    int m_losses = 0;
};

TEST_F(ParallelFaultWalk, EveryFaultLeavesEachFileOldOrAsItsLineSays) {
    ASSERT_EQ(Walk(WALK_ENCRYPT).size(), static_cast<size_t>(FILES));
    std::vector<Bytes> encrypted;
    for (const std::string& path : m_paths) encrypted.push_back(HeadOf(path));
    for (int i = 0; i < FILES; ++i) ASSERT_FALSE(encrypted[i] == m_plain[i]);

    WalkFaults(WALK_ENCRYPT, m_plain, encrypted);
    WalkFaults(WALK_DECRYPT, encrypted, m_plain);
    std::printf("[ figures  ] %d large files in flight together: %d faults injected, %d losses\n", FILES, m_injected,
                m_losses);
}

}  // namespace
