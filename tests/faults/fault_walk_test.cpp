// Every platform call of a seal, an unseal, a head encryption and a head decryption
// fails or comes up short in turn; after each, the file must be whole: the original,
// or the complete result that the job's line reports. The same after an interrupted head
// write of either container, its journal completed by the next job.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "jobs/crypt_jobs.h"
#include "jobs/head_journal.h"
#include "platform/faults.h"
#include "tests/support/journal_target.h"
#include "tests/support/recorded_jobs.h"
#include "tests/support/reliability.h"
#include "tests/support/test_files.h"

namespace fs = std::filesystem;
using platform::faults::Kind;
using platform::faults::Op;

namespace {

const char PASSWORD[] = "walk-密码";
// A fixed run signature makes the sealed form of a file the same on every run.
const char SIGNATURE[] = "2026122204300000000";

struct Form {
    const char* name;
    int64_t size;
    bool heavy;  // a whole 30 MB seal per fault: left out of light runs
};

const Form FORMS[] = {
    {"OneByte", 1, false},
    {"Block", 16, false},
    {"FullChunk", 179200, false},
    {"ChunkAndOne", 179201, false},
    {"JustBelowLarge", LARGE_FILE_SIZE - 1, true},
    {"ExactlyLarge", LARGE_FILE_SIZE, false},
    {"Large", LARGE_FILE_SIZE + 4099, false},
};

bool LightRun() { return ReliabilitySetting("OSTRILAN_RELIABILITY_FULL", 0, 1) == 0; }

enum class Direction { Encrypt, Decrypt };

struct JobResult {
    std::vector<std::string> success;
    std::vector<std::string> failure;
    std::vector<std::string> messages;
    bool stopped = false;
};

// Puts `wanted` under path; when only the head region differs, writes just the head.
void Restore(const std::string& path, const Bytes& current, const Bytes& wanted) {
    fs::permissions(path, fs::perms::owner_write, fs::perm_options::add);
    const bool sameTail = current.size() == wanted.size() && current.size() > static_cast<size_t>(HEAD_SIZE) &&
                          std::equal(current.begin() + HEAD_SIZE, current.end(), wanted.begin() + HEAD_SIZE);
    if (!sameTail) {
        WriteBytes(path, wanted);
        return;
    }
    std::fstream file(path, std::ios::binary | std::ios::in | std::ios::out);
    file.write(reinterpret_cast<const char*>(wanted.data()), HEAD_SIZE);
    ASSERT_TRUE(file.good()) << "cannot restore " << path;
}

const fs::perms ANY_WRITE = fs::perms::owner_write | fs::perms::group_write | fs::perms::others_write;

bool IsWritable(const std::string& path) { return (fs::status(path).permissions() & fs::perms::owner_write) != fs::perms::none; }

// The calls a job of each kind cannot do without. A call that slips past the fault seam
// would shrink the walk without a sound; below these counts the walk fails instead.
struct Minimum {
    Op op;
    int calls;
};
std::vector<Minimum> MinimumCalls(bool head) {
    // The source read, then the times put back.
    std::vector<Minimum> minimum{{Op::Open, 2}, {Op::Read, 1}, {Op::Write, 1}, {Op::Flush, 1}, {Op::SetTimes, 1}};
    // A whole file: a temporary file written, flushed and renamed into place.
    if (!head) {
        minimum.push_back({Op::Rename, 1});
        return minimum;
    }
    // The head, sealed and unsealed in memory: the journal and the head written and flushed,
    // the journal removed after.
    minimum.push_back({Op::Open, 3});
    minimum.push_back({Op::Write, 2});
    minimum.push_back({Op::Flush, 2});
    minimum.push_back({Op::Remove, 1});
    return minimum;
}

class FaultWalk : public ::testing::TestWithParam<Form> {
protected:
    void SetUp() override {
        if (GetParam().heavy && LightRun()) GTEST_SKIP() << "30 MB seal per fault; set OSTRILAN_RELIABILITY_FULL=1";
        // ASCII: the checks go through std::filesystem, which on Windows does not take ANSI names.
        m_path = m_files.File("walk " + std::string(GetParam().name) + ".dat");
    }
    void TearDown() override { platform::faults::Disarm(); }

    JobResult Run(Direction direction) {
        CRecordedJobs run(m_program.Path());
        run.jobs.m_strSignatureText = SIGNATURE;
        if (direction == Direction::Encrypt)
            run.jobs.EncryptOneFile(m_path, m_password);
        else
            run.jobs.DecryptOneFile(m_path, m_password);
        return {run.view.Lines(LIST_SUCCESS), run.view.Lines(LIST_FAIL), run.view.Messages(), run.jobs.BatchStopped()};
    }

    // What a job leaves in the private folder (a journal, or a temporary file whose removal
    // failed) must be dealt with by the next job's first step.
    void LetNextJobCleanUp(const std::string& where) {
        const std::vector<std::string> left = OwnFilesIn(m_program.Path());
        if (left.empty()) return;
        if (std::any_of(left.begin(), left.end(), [](const std::string& name) { return platform::IsOwnName(name, JOURNAL_KIND); }))
            ++m_journalsLeft;
        else
            ++m_leftoversLeft;
        CRecordedJobs next(m_program.Path());
        EXPECT_TRUE(next.jobs.CompletePendingJournal()) << where;
        EXPECT_TRUE(OwnFilesIn(m_program.Path()).empty()) << where << ": the next job left " << OwnFilesIn(m_program.Path())[0];
    }

    // Checks one job's outcome against the two whole states; returns the bytes now on disk.
    Bytes Check(const JobResult& result, Direction direction, const Bytes& before, const Bytes& after,
                const std::string& where) {
        LetNextJobCleanUp(where);
        // A journal the job could not apply at once is named on a line of its own, once.
        JobResult ownLines = result;
        const auto kept = std::remove_if(ownLines.failure.begin(), ownLines.failure.end(), [](const std::string& line) {
            return line.find(SUFFIX_JOURNAL_KEPT) != std::string::npos;
        });
        m_journalsTold += static_cast<int>(ownLines.failure.end() - kept);
        ownLines.failure.erase(kept, ownLines.failure.end());
        return CheckLines(ownLines, direction, before, after, where);
    }

    Bytes CheckLines(const JobResult& result, Direction direction, const Bytes& before, const Bytes& after,
                     const std::string& where) {
        const std::string doneLine = m_path + (direction == Direction::Encrypt ? SUFFIX_ENCRYPTED : SUFFIX_DECRYPTED);
        const size_t lines = result.success.size() + result.failure.size();
        if (result.stopped) {
            EXPECT_EQ(0u, lines) << where;
            EXPECT_EQ(1u, result.messages.size()) << where;
        } else {
            EXPECT_EQ(1u, lines) << where;
        }
        const bool claimsChange = result.success.size() == 1 && result.success[0] == doneLine;
        // A file that will not open for writing (as when another program holds it) is named as such.
        if (result.failure.size() == 1 && result.failure[0] == m_path + SUFFIX_NOT_WRITABLE) ++m_heldRefusals;
        if (!claimsChange && !result.success.empty()) ++m_notEncryptedLines;

        // A failed encryption leaves the read-only bit as it was.
        if (m_bStartsReadOnly && !claimsChange) {
            EXPECT_FALSE(IsWritable(m_path)) << where << ": read-only bit lost";
        }
        const Bytes now = ReadBytes(m_path);
        // A file left as it was keeps its last-write time too, journal restores included.
        if (!claimsChange) {
            EXPECT_TRUE(fs::last_write_time(m_path) == m_startTime) << where << ": time changed";
        }
        const Bytes& expected = claimsChange ? after : before;
        if (now != expected) {
            ++m_losses;
            ADD_FAILURE() << where << ": file is neither as the line says (" << now.size() << " bytes, line "
                          << (lines ? (result.success.empty() ? result.failure[0] : result.success[0]) : "none")
                          << ")";
        }
        EXPECT_EQ(std::vector<std::string>{fs::path(m_path).filename().string()}, NamesIn(m_files.Path()))
            << where << ": left beside the file";
        // Mode and owner come through a rewrite whatever failed.
        // An encrypted read-only file is writable now (the read-only rule); any other keeps its mode.
        if (m_bStartsReadOnly && claimsChange) {
            EXPECT_TRUE(IsWritable(m_path)) << where;
        } else {
            EXPECT_EQ(m_startPerms, fs::status(m_path).permissions()) << where << ": mode changed";
        }
        return now;
    }

    // Fails or shortens each call of each operation that an unfaulted job makes. The job starts
    // from `start` on disk, after `prepare` (for the state an earlier job left); the outcome
    // must be `before` or, when the line says so, `after`.
    void Walk(Direction direction, const Bytes& start, const Bytes& before, const Bytes& after,
              const std::function<void()>& prepare = [] {}, const std::vector<Minimum>& extra = {}) {
        WriteBytes(m_path, start);
        m_startTime = fs::last_write_time(m_path);
        prepare();
        m_startPerms = fs::status(m_path).permissions();
        platform::faults::Disarm();
        Check(Run(direction), direction, before, after, "unfaulted");
        int calls[static_cast<int>(Op::Count_)];
        for (int op = 0; op < static_cast<int>(Op::Count_); ++op) calls[op] = platform::faults::Calls(Op(op));
        std::vector<Minimum> minimum = MinimumCalls(GetParam().size >= LARGE_FILE_SIZE);
        minimum.insert(minimum.end(), extra.begin(), extra.end());
        for (const Minimum& m : minimum) {
            EXPECT_GE(calls[static_cast<int>(m.op)], m.calls)
                << "op " << static_cast<int>(m.op) << ": fewer calls than the job needs reach the fault seam";
        }
        Bytes current = after;

        for (int op = 0; op < static_cast<int>(Op::Count_); ++op) {
            // Only reads and writes can come up short; elsewhere Short is the same as Fail.
            std::vector<Kind> kinds{Kind::Fail};
            if (Op(op) == Op::Read || Op(op) == Op::Write) kinds.push_back(Kind::Short);
            for (Kind kind : kinds) {
                for (int nth = 1; nth <= calls[op]; ++nth) {
                    Restore(m_path, current, start);
                    fs::last_write_time(m_path, m_startTime);
                    prepare();
                    platform::faults::Arm(Op(op), nth, kind);
                    const JobResult result = Run(direction);
                    platform::faults::Disarm();
                    ++m_injected;
                    const std::string where = std::string(direction == Direction::Encrypt ? "encrypt" : "decrypt") +
                                              " op " + std::to_string(op) + (kind == Kind::Short ? " short" : " fail") +
                                              " call " + std::to_string(nth);
                    current = Check(result, direction, before, after, where);
                    if (HasFatalFailure()) return;
                }
            }
        }
    }

    ScratchDir m_files;
    ScratchDir m_program;
    std::string m_path;
    std::string m_password = PASSWORD;
    fs::file_time_type m_startTime;
    fs::perms m_startPerms = fs::perms::none;
    bool m_bStartsReadOnly = false;
    int m_injected = 0;
    int m_losses = 0;
    int m_journalsLeft = 0;
    int m_leftoversLeft = 0;
    int m_journalsTold = 0;
    int m_heldRefusals = 0;
    int m_notEncryptedLines = 0;
};

TEST_P(FaultWalk, EveryFaultLeavesTheOriginalOrTheReportedResult) {
    const Form& form = GetParam();
    const Bytes plain = TextBytes(static_cast<size_t>(form.size), 7);
    WriteBytes(m_path, plain);
    const auto sizeTimes = fs::last_write_time(m_path);

    const JobResult sealed = Run(Direction::Encrypt);
    ASSERT_EQ(std::vector<std::string>{m_path + SUFFIX_ENCRYPTED}, sealed.success);
    const Bytes encrypted = ReadBytes(m_path);
    ASSERT_NE(plain, encrypted);
    EXPECT_EQ(sizeTimes, fs::last_write_time(m_path));
    const JobResult opened = Run(Direction::Decrypt);
    ASSERT_EQ(std::vector<std::string>{m_path + SUFFIX_DECRYPTED}, opened.success);
    ASSERT_EQ(plain, ReadBytes(m_path)) << "the sealed form does not give the original back";

    Walk(Direction::Encrypt, plain, plain, encrypted);
    Walk(Direction::Decrypt, encrypted, encrypted, plain);
    EXPECT_GT(m_heldRefusals, 0);

    std::printf("[ figures  ] %s: %d faults injected, %d losses; the next job completed %d journals and removed"
                " %d leftovers; %d 'not encrypted' lines\n",
                form.name, m_injected, m_losses, m_journalsLeft, m_leftoversLeft, m_notEncryptedLines);
    RecordProperty("faults_injected", m_injected);
    RecordProperty("losses", m_losses);
}

// A read-only file is encrypted (its bit cleared); every fault on the way, the attribute calls
// included, leaves it read-only and unchanged, or encrypted.
using ReadOnlyWalk = FaultWalk;

TEST_P(ReadOnlyWalk, EveryFaultLeavesAReadOnlyFileAsItWasOrEncrypted) {
    const Form& form = GetParam();
    const Bytes plain = TextBytes(static_cast<size_t>(form.size), 9);
    const auto makeReadOnly = [&] { fs::permissions(m_path, ANY_WRITE, fs::perm_options::remove); };
    WriteBytes(m_path, plain);
    makeReadOnly();
    ASSERT_EQ(std::vector<std::string>{m_path + SUFFIX_ENCRYPTED}, Run(Direction::Encrypt).success);
    ASSERT_TRUE(IsWritable(m_path));
    const Bytes encrypted = ReadBytes(m_path);

    m_bStartsReadOnly = true;
    Walk(Direction::Encrypt, plain, plain, encrypted, makeReadOnly, {{Op::SetAttributes, 1}});

    std::printf("[ figures  ] read-only %s: %d faults injected, %d losses\n", form.name, m_injected, m_losses);
    RecordProperty("faults_injected", m_injected);
    RecordProperty("losses", m_losses);
}

INSTANTIATE_TEST_SUITE_P(ReadOnlyForms, ReadOnlyWalk, ::testing::Values(FORMS[0], FORMS[5]),
                         [](const ::testing::TestParamInfo<Form>& info) { return std::string(info.param.name); });

// A job killed while it wrote a head leaves a whole journal and a torn head. The next job
// puts the old head back before anything else, whatever fails on the way.
class JournalWalk : public FaultWalk {
protected:
    // The head as a write that broke off halfway leaves it: the new half, then the old.
    static Bytes Torn(const Bytes& from, const Bytes& to) {
        Bytes torn = from;
        std::copy(to.begin(), to.begin() + HEAD_SIZE / 2, torn.begin());
        return torn;
    }
    void LeaveJournal(const Bytes& head, const Bytes& newHead) {
        CHeadJournal journal(m_program.File(platform::NewOwnName(JOURNAL_KIND)));
        ASSERT_TRUE(journal.Write(JournalTargetOf(m_path), head.data(), newHead.data(), HEAD_SIZE));
    }
};

TEST_P(JournalWalk, TheNextJobPutsAnInterruptedHeadBackUnderEveryFault) {
    const Form& form = GetParam();
    const Bytes plain = TextBytes(static_cast<size_t>(form.size), 7);
    WriteBytes(m_path, plain);
    ASSERT_EQ(std::vector<std::string>{m_path + SUFFIX_ENCRYPTED}, Run(Direction::Encrypt).success);
    const Bytes encrypted = ReadBytes(m_path);

    // Killed while encrypting; the user runs the encryption again.
    // Putting the head back is flushed before anything else, and gets its times back.
    const std::vector<Minimum> recovery{{Op::Flush, 3}, {Op::SetTimes, 2}};
    Walk(Direction::Encrypt, Torn(plain, encrypted), plain, encrypted, [&] { LeaveJournal(plain, encrypted); },
         recovery);
    // Killed while decrypting; the user runs the decryption again.
    Walk(Direction::Decrypt, Torn(encrypted, plain), encrypted, plain, [&] { LeaveJournal(encrypted, plain); },
         recovery);

    std::printf("[ figures  ] %s after an interrupted head write: %d faults injected, %d losses; %d journals"
                " completed later\n",
                form.name, m_injected, m_losses, m_journalsLeft);
    RecordProperty("faults_injected", m_injected);
    RecordProperty("losses", m_losses);
}

// A strong head write's journal holds sealed bytes only: an encryption's the sealed head it
// writes, finished forward; a decryption's the sealed head it replaces, put back. The files
// are the Python writer's head form (a cheap key) and its plain file.
TEST_P(JournalWalk, TheNextJobCompletesAnInterruptedStrongHeadEitherWayUnderEveryFault) {
    const Bytes plain = ReadBytes(platform::JoinPath(OSTRILAN_STRONG_GOLDEN, "head.plain"));
    const Bytes sealed = ReadBytes(platform::JoinPath(OSTRILAN_STRONG_GOLDEN, "head.strong"));
    ASSERT_EQ(plain.size(), sealed.size());
    m_password = "密码abc";
    const auto leaveForward = [&] {
        CHeadJournal journal(m_program.File(platform::NewOwnName(JOURNAL_KIND)));
        ASSERT_TRUE(journal.WriteForward(JournalTargetOf(m_path), plain.data(), sealed.data(), HEAD_SIZE));
    };
    // Killed while encrypting: the sealed head finished (the journal written again, then the
    // head, each flushed, and the times); the encryption run again finds it sealed.
    Walk(Direction::Encrypt, Torn(plain, sealed), sealed, sealed, leaveForward, {{Op::Flush, 2}, {Op::SetTimes, 1}});
    // Killed while decrypting: the sealed head put back, then opened.
    Walk(Direction::Decrypt, Torn(sealed, plain), sealed, plain, [&] { LeaveJournal(sealed, plain); },
         {{Op::Flush, 3}, {Op::SetTimes, 2}});

    std::printf("[ figures  ] strong head form after an interrupted head write: %d faults injected, %d losses; %d"
                " journals completed later\n",
                m_injected, m_losses, m_journalsLeft);
    RecordProperty("faults_injected", m_injected);
    RecordProperty("losses", m_losses);
}

INSTANTIATE_TEST_SUITE_P(LargeForms, JournalWalk, ::testing::Values(FORMS[5]),
                         [](const ::testing::TestParamInfo<Form>& info) { return std::string(info.param.name); });

INSTANTIATE_TEST_SUITE_P(Forms, FaultWalk, ::testing::ValuesIn(FORMS),
                         [](const ::testing::TestParamInfo<Form>& info) { return std::string(info.param.name); });

}  // namespace
