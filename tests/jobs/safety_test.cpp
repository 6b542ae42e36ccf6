// What a job may touch: only its file, kept whole when someone else writes it meanwhile;
// the user's own files beside it; names at the system's length limit.
#include <gtest/gtest.h>

#include <fstream>

#include "platform/faults.h"
#include "tests/jobs/job_fixture.h"

namespace {

using platform::faults::Op;

class SafetyTest : public JobTest {
protected:
    ~SafetyTest() override { platform::faults::Disarm(); }

    // Appends to the file at the moment the job makes its nth call of op, as another program
    // writing the file during the job would.
    void AppendDuring(Op op, const std::string& path, int nth) {
        m_appendTo = path;
        platform::faults::Hook(op, nth, [](void* self) { static_cast<SafetyTest*>(self)->Append(); }, this);
    }
    void AppendDuringWrite(const std::string& path, int nth) { AppendDuring(Op::Write, path, nth); }
    void Append() {
        std::ofstream out(m_appendTo, std::ios::binary | std::ios::app);
        out << APPENDED;
        m_bAppended = out.good();
    }

    static constexpr const char* APPENDED = "written meanwhile";
    std::string m_appendTo;
    bool m_bAppended = false;
};

// The file is written to while its sealed form is made: the seal must not replace it, and
// nothing the other program wrote is lost.
TEST_F(SafetyTest, AFileWrittenWhileSealedIsLeftAsItIsNow) {
    const std::string path = files.File("growing.log");
    const Bytes plain = TextBytes(3 * 179200 + 5, 1);
    const struct {
        const char* name;
        bool encrypt;
        int write;  // the first write of the body, when the source is open
        const char* line;
    } cases[] = {
        {"encrypt", true, 2, " -- 加密失败"},
        {"decrypt", false, 1, " -- Source Error      "},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        WriteBytes(path, plain);
        if (!c.encrypt) {
            jobs.EncryptOneFile(path, TEST_PASSWORD);
            ASSERT_TRUE(jobs.IsEncryptedFile(path));
        }
        const Bytes before = ReadBytes(path);
        jobs.BeginBatch();
        AppendDuringWrite(path, c.write);
        if (c.encrypt)
            jobs.EncryptOneFile(path, TEST_PASSWORD);
        else
            jobs.DecryptOneFile(path, TEST_PASSWORD);
        platform::faults::Disarm();
        if (!m_bAppended) {
            // The system kept the other writer out while the job held the file (Windows): the
            // job ends as if nobody had tried.
            EXPECT_EQ(view.Failure(), std::vector<std::string>());
            EXPECT_EQ(view.Success().size(), 1u);
            ExpectNoTemporaryFiles(path);
            continue;
        }
        EXPECT_EQ(view.Failure(), std::vector<std::string>{path + c.line});
        Bytes expected = before;
        expected.insert(expected.end(), APPENDED, APPENDED + std::string(APPENDED).size());
        EXPECT_EQ(ReadBytes(path), expected);
        ExpectNoTemporaryFiles(path);
        m_bAppended = false;
    }
}

// A head job reads the head, works on it in memory, then writes its journal: a file changed
// meanwhile keeps its change.
TEST_F(SafetyTest, ALargeFileWrittenDuringItsHeadJobKeepsWhatWasWritten) {
    const std::string path = files.File("movie.mkv");
    const Bytes plain = TextBytes(1000000, 2);
    const struct {
        const char* name;
        Op op;
    } cases[] = {{"as the head is read", Op::Read}, {"as the journal is written", Op::Write}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        WriteBytes(path, plain);
        m_bAppended = false;
        AppendDuring(c.op, path, 1);
        const bool encrypted = jobs.HeadEncrypt(path, TEST_PASSWORD);
        platform::faults::Disarm();
        // Where the job's open handle keeps other writers out, the file cannot change then.
        if (c.op == Op::Write && !m_bAppended) continue;
        ASSERT_TRUE(m_bAppended);
        EXPECT_FALSE(encrypted);
        Bytes expected = plain;
        expected.insert(expected.end(), APPENDED, APPENDED + std::string(APPENDED).size());
        EXPECT_EQ(ReadBytes(path), expected);
        ExpectNoTemporaryFiles(path);
    }
}

// The engine's temporary name is short and its own: a name at the length limit still seals,
// and files named like the old temporary names are the user's.
TEST_F(SafetyTest, NamesAtTheLengthLimitAndUserFilesBesideThemAreSafe) {
#ifdef _WIN32
    // There the whole path has a limit (MAX_PATH) before the name's own.
    const size_t nameLength = 259 - files.Path().size() - 1;
#else
    const size_t nameLength = 255;
#endif
    const std::string longName = files.File(std::string(nameLength - 4, 'n') + ".txt");
    const std::string usersEnc = files.File("notes.txt.enc");
    const std::string notes = files.File("notes.txt");
    WriteText(longName, "a long name");
    WriteText(notes, "notes");
    WriteText(usersEnc, "kept");

    jobs.BeginBatch();
    jobs.RunPaths({longName, notes}, WALK_ENCRYPT, TEST_PASSWORD);
    EXPECT_EQ(view.Success(), (std::vector<std::string>{longName + " -- 加密成功", notes + " -- 加密成功"}));
    jobs.BeginBatch();
    jobs.RunPaths({longName, notes}, WALK_DECRYPT, TEST_PASSWORD);
    EXPECT_EQ(view.Success(), (std::vector<std::string>{longName + " -- 解密成功!", notes + " -- 解密成功!"}));

    EXPECT_EQ(ReadText(longName), "a long name");
    EXPECT_EQ(ReadText(notes), "notes");
    EXPECT_EQ(ReadText(usersEnc), "kept");
    ExpectNoTemporaryFiles(notes);
}

// A job that cannot have the lock of the private folder leaves the file alone, with a line.
TEST_F(SafetyTest, NoLockNoJob) {
    const std::string path = files.File("doc.txt");
    WriteText(path, "document");
    platform::faults::Arm(Op::Lock, 1);
    jobs.EncryptOneFile(path, TEST_PASSWORD);
    platform::faults::Disarm();
    // The line names the lock file, then what the system said.
    const std::string named = path + SUFFIX_NOT_LOCKED + LOCK_REASON_SEPARATOR +
                              platform::JoinPath(privateFolder.Path(), LOCK_NAME) + LOCK_FILE_FAILED;
    ASSERT_EQ(view.Failure().size(), 1u);
    EXPECT_EQ(view.Failure()[0].substr(0, named.size()), named);
    EXPECT_GT(view.Failure()[0].size(), named.size());
    EXPECT_EQ(ReadText(path), "document");
}

}  // namespace
