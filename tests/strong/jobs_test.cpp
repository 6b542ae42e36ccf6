// The strong container through the file jobs: decryption knows it by its magic, opens the
// golden file in place, and leaves a changed or wrongly keyed file as it is, with its line.
#include <gtest/gtest.h>

#include "jobs/crypt_jobs.h"
#include "jobs/strong_texts.h"
#include "tests/strong/strong_fixtures.h"
#include "tests/support/recording_view.h"

namespace {

const char PASSWORD[] = "密码abc";

struct Batch {
    explicit Batch(ScratchDir& dir) : jobs(view, "Ost7#r2L") { jobs.SetPrivateFolder(dir.MakeFolder("private")); }
    void Run(const std::string& path, WalkMode mode, const std::string& password) {
        jobs.BeginBatch();
        jobs.RunFiles({path}, mode, password);
        jobs.EndBatch(mode);
    }
    CRecordingView view;
    CCryptJobs jobs;
};

TEST(StrongJobs, DecryptionTellsEachOutcome) {
    ASSERT_GCRYPT();
    Bytes damaged = Golden("whole.strong");
    damaged[200] ^= 1;
    Bytes unsupported = Golden("whole.strong");
    unsupported[8] = 2;
    const struct {
        const char* what;
        Bytes file;
        const char* password;
        const char* suffix;
        bool success;
    } cases[] = {
        {"golden", Golden("whole.strong"), PASSWORD, SUFFIX_DECRYPTED, true},
        {"wrong password", Golden("whole.strong"), "密码abd", SUFFIX_STRONG_WRONG_PASSWORD, false},
        {"a body bit", damaged, PASSWORD, SUFFIX_STRONG_DAMAGED, false},
        {"version 2", unsupported, PASSWORD, SUFFIX_STRONG_UNSUPPORTED, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        ScratchDir dir;
        const std::string path = dir.File("f");
        WriteBytes(path, c.file);
        Batch batch(dir);
        batch.Run(path, WALK_DECRYPT, c.password);
        const auto& lines = c.success ? batch.view.Success() : batch.view.Failure();
        ASSERT_EQ(lines.size(), 1u);
        EXPECT_EQ(lines[0], path + c.suffix);
        EXPECT_TRUE(ReadBytes(path) == (c.success ? Golden("whole.plain") : c.file));
        EXPECT_EQ(dir.Names(), (std::vector<std::string>{"f", "private"}));
    }
}

TEST(StrongJobs, EncryptsStrongAndBack) {
    ASSERT_GCRYPT();
    ScratchDir dir;
    const std::string path = dir.File("f");
    const Bytes plain = TextBytes(3 * C + 5, 4);
    WriteBytes(path, plain);
    Batch batch(dir);
    batch.jobs.SetStrong(true);
    batch.Run(path, WALK_ENCRYPT, PASSWORD);
    ASSERT_EQ(batch.view.Success(), std::vector<std::string>{path + SUFFIX_STRONG_ENCRYPTED});
    EXPECT_EQ(batch.view.Statuses().front(), STATUS_MAKING_KEY);
    const Bytes sealed = ReadBytes(path);
    EXPECT_TRUE(HasStrongMagic(sealed.data(), sealed.size()));
    // Already encrypted for either container.
    batch.Run(path, WALK_ENCRYPT, PASSWORD);
    EXPECT_EQ(batch.view.Failure(), std::vector<std::string>{path + SUFFIX_ALREADY_ENCRYPTED});
    batch.jobs.SetStrong(false);
    batch.Run(path, WALK_DECRYPT, PASSWORD);
    EXPECT_EQ(batch.view.Success(), std::vector<std::string>{path + SUFFIX_DECRYPTED});
    EXPECT_TRUE(ReadBytes(path) == plain);
}

}  // namespace
