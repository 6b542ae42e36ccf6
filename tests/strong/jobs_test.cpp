// The strong container through the file jobs: decryption knows it by its magic, opens the
// golden file in place, and leaves a changed or wrongly keyed file as it is, with its line;
// the batch's derivations, its stop after three wrong salts, and no password standing in.
#include <gtest/gtest.h>

#include <algorithm>
#include <set>

#include "jobs/crypt_jobs.h"
#include "jobs/strong_texts.h"
#include "tests/strong/strong_fixtures.h"
#include "tests/support/recording_view.h"

namespace {

const char PASSWORD[] = "密码abc";

struct Batch {
    explicit Batch(ScratchDir& dir) : jobs(view, "Ost7#r2L") { jobs.SetPrivateFolder(dir.MakeFolder("private")); }
    void Run(const std::string& path, WalkMode mode, const std::string& password) {
        Run(std::vector<std::string>{path}, mode, password);
    }
    void Run(const std::vector<std::string>& paths, WalkMode mode, const std::string& password) {
        jobs.BeginBatch();
        jobs.RunFiles(paths, mode, password);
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
    // The key's status gives way to the count line once the key is made.
    EXPECT_EQ(batch.view.Statuses(),
              (std::vector<std::string>{STATUS_MAKING_KEY, "正在加密：0", "正在加密：1", CLOSING_TEXT_ENCRYPT}));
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

// whole.strong (1 MiB of memory for its key) under another KDF salt: no password opens it.
Bytes GoldenUnderSalt(uint8_t bit) {
    Bytes file = Golden("whole.strong");
    file[30] ^= bit;
    return file;
}

TEST(StrongJobs, WrongPasswordsOfThreeSaltsStopTheBatch) {
    ASSERT_GCRYPT();
    ScratchDir dir;
    Batch batch(dir);
    // The second file shares the first one's salt: no new salt, and no new derivation.
    const Bytes files[] = {GoldenUnderSalt(1), GoldenUnderSalt(1), GoldenUnderSalt(2), GoldenUnderSalt(4),
                           Golden("whole.strong")};
    std::vector<std::string> paths;
    for (const Bytes& file : files) {
        paths.push_back(dir.File("f" + std::to_string(paths.size())));
        WriteBytes(paths.back(), file);
    }
    batch.Run(paths, WALK_DECRYPT, PASSWORD);
    std::vector<std::string> wrong;
    for (size_t i = 0; i < 4; ++i) wrong.push_back(paths[i] + SUFFIX_STRONG_WRONG_PASSWORD);
    EXPECT_EQ(batch.view.Failure(), wrong);
    EXPECT_EQ(batch.view.Messages(), std::vector<std::string>{MSG_STRONG_TOO_MANY_WRONG});
    EXPECT_TRUE(batch.jobs.BatchStopped());
    EXPECT_EQ(batch.jobs.StrongDerivations(), 3);
    // The file after the stop is not reached, though the password opens it.
    EXPECT_TRUE(batch.view.Success().empty());
    EXPECT_NE(batch.view.Status(), CLOSING_TEXT_DECRYPT);
    for (size_t i = 0; i < paths.size(); ++i) EXPECT_TRUE(ReadBytes(paths[i]) == files[i]) << paths[i];

    // The next batch starts counting again.
    batch.Run(paths.back(), WALK_DECRYPT, PASSWORD);
    EXPECT_EQ(batch.view.Success(), std::vector<std::string>{paths.back() + SUFFIX_DECRYPTED});
    EXPECT_EQ(batch.jobs.StrongDerivations(), 1);
}

// One derivation seals a whole batch, each file under a salt of its own; opening them costs
// one derivation per batch that sealed them, whatever the number of files.
TEST(StrongJobs, DerivationsPerBatchWhenSealingAndPerSaltWhenOpening) {
    ASSERT_GCRYPT();
    ScratchDir dir;
    Batch batch(dir);
    batch.jobs.SetStrong(true);
    std::vector<std::string> first, second;
    std::vector<Bytes> plains;
    for (int i = 0; i < 5; ++i) {
        (i < 3 ? first : second).push_back(dir.File("f" + std::to_string(i)));
        plains.push_back(TextBytes(1000 + 300 * i, i));
        WriteBytes(i < 3 ? first.back() : second.back(), plains.back());
    }
    batch.Run(first, WALK_ENCRYPT, PASSWORD);
    EXPECT_EQ(batch.view.Success().size(), 3u);
    EXPECT_EQ(batch.jobs.StrongDerivations(), 1);
    EXPECT_EQ(std::count(batch.view.Statuses().begin(), batch.view.Statuses().end(), STATUS_MAKING_KEY), 1);
    batch.Run(second, WALK_ENCRYPT, PASSWORD);
    EXPECT_EQ(batch.view.Success().size(), 2u);
    EXPECT_EQ(batch.jobs.StrongDerivations(), 1);

    std::set<std::string> kdfSalts, fileSalts;
    std::vector<std::string> all = first;
    all.insert(all.end(), second.begin(), second.end());
    for (const std::string& path : all) {
        const Bytes sealed = ReadBytes(path);
        ASSERT_GE(sealed.size(), STRONG_HEADER_SIZE);
        kdfSalts.insert(Hex(&sealed[24], KDF_SALT_SIZE));
        fileSalts.insert(Hex(&sealed[40], FILE_SALT_SIZE));
    }
    EXPECT_EQ(kdfSalts.size(), 2u);
    EXPECT_EQ(fileSalts.size(), all.size());

    batch.Run(all, WALK_DECRYPT, PASSWORD);
    EXPECT_EQ(batch.view.Success().size(), all.size());
    EXPECT_EQ(batch.jobs.StrongDerivations(), 2);
    for (size_t i = 0; i < all.size(); ++i) EXPECT_TRUE(ReadBytes(all[i]) == plains[i]) << all[i];
}

// The default password never stands in for the strong container: an encryption stops before
// any file is sealed, a strong file gets its line while the older files of the batch open.
TEST(StrongJobs, NoDefaultPassword) {
    ASSERT_GCRYPT();
    ScratchDir dir;
    Batch batch(dir);
    const std::string plain = dir.File("plain"), strong = dir.File("strong"), older = dir.File("older");
    WriteText(plain, "plain text");
    WriteBytes(strong, Golden("whole.strong"));
    WriteText(older, "older container");
    // The older container with the default password, as a job given no password seals it.
    batch.Run(older, WALK_ENCRYPT, "");
    ASSERT_EQ(batch.view.Success(), std::vector<std::string>{older + SUFFIX_ENCRYPTED});

    batch.jobs.SetStrong(true);
    batch.Run(plain, WALK_ENCRYPT, "");
    EXPECT_EQ(batch.view.Messages(), std::vector<std::string>{MSG_STRONG_PASSWORD_EMPTY});
    EXPECT_TRUE(batch.view.Success().empty());
    EXPECT_TRUE(batch.jobs.BatchStopped());
    EXPECT_EQ(ReadText(plain), "plain text");
    EXPECT_EQ(batch.jobs.StrongDerivations(), 0);

    batch.Run({strong, older}, WALK_DECRYPT, "");
    EXPECT_EQ(batch.view.Failure(), std::vector<std::string>{strong + SUFFIX_STRONG_NO_PASSWORD});
    EXPECT_EQ(batch.view.Success(), std::vector<std::string>{older + SUFFIX_DECRYPTED});
    EXPECT_TRUE(ReadBytes(strong) == Golden("whole.strong"));
    EXPECT_EQ(ReadText(older), "older container");
}

}  // namespace
