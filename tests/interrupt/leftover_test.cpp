// What an interrupted seal leaves beside a file (its partial temporary file, recorded in the
// private folder) must not upset the next folder batch: the walk removes it without a line.
// A user's own file is a file like any other, whatever its name: "NAME.enc", or one named
// as the engine names its temporary files.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "jobs/crypt_jobs.h"
#include "platform/faults.h"
#include "tests/support/recorded_jobs.h"
#include "tests/support/test_files.h"

namespace fs = std::filesystem;

namespace {

const char PASSWORD[] = "leftover";
const char USERS_TEMP_NAME[] = ".ostrilan-0123456789abcdef.tmp";
const char USERS_BACKUP_NAME[] = ".ostrilan-0123456789abcdef.tmp.bak";

// What a job killed just before its replace leaves: its temporary file beside the file and
// the record of it in the private folder. The seal is made to fail at its replace; as it
// starts the replace, its temporary file and record are kept aside (a second name keeps the same file)
// and put back once the job has cleaned up. Either container's seal leaves the same.
struct KilledSeal {
    std::string temporary;

    KilledSeal(const std::string& path, const ScratchDir& folder, const ScratchDir& program, const ScratchDir& aside,
               bool strong = false) {
        struct Watch {
            const ScratchDir& folder;
            const ScratchDir& program;
            const ScratchDir& aside;
            std::string temporary;
            std::vector<std::string> records;
        } watch{folder, program, aside, std::string(), {}};
        platform::faults::Arm(platform::faults::Op::Rename, 1);
        // At the replace, the temporary file is whole and its record in place.
        platform::faults::Hook(
            platform::faults::Op::Rename, 1,
            [](void* context) {
                auto* w = static_cast<Watch*>(context);
                for (const std::string& name : OwnFilesIn(w->folder.Path())) {
                    w->temporary = w->folder.File(name);
                    fs::create_hard_link(fs::u8path(w->temporary), fs::u8path(w->aside.File("temporary")));
                }
                for (const std::string& name : OwnFilesIn(w->program.Path())) {
                    w->records.push_back(name);
                    fs::copy_file(fs::u8path(w->program.File(name)), fs::u8path(w->aside.File(name)));
                }
            },
            &watch);
        CRecordedJobs run(program.Path());
        run.jobs.SetStrong(strong);
        run.jobs.EncryptOneFile(path, PASSWORD);
        platform::faults::Disarm();
        EXPECT_EQ(run.view.Failure(), std::vector<std::string>{path + SUFFIX_ENCRYPT_FAILED});
        EXPECT_EQ(watch.records.size(), 1u) << "the temporary file is recorded while it exists";
        EXPECT_EQ(OwnFilesIn(program.Path()), std::vector<std::string>()) << "its record goes with it";
        EXPECT_EQ(OwnFilesIn(folder.Path()), std::vector<std::string>());
        temporary = watch.temporary;
        fs::create_hard_link(fs::u8path(aside.File("temporary")), fs::u8path(temporary));
        fs::remove(fs::u8path(aside.File("temporary")));
        for (const std::string& name : watch.records)
            fs::copy_file(fs::u8path(aside.File(name)), fs::u8path(program.File(name)));
    }
};

TEST(Leftovers, AKilledSealsFileIsRemovedAndAUsersFilesOfAnyNameAreKept) {
    for (const bool strong : {false, true}) {
        SCOPED_TRACE(strong ? "strong seal killed" : "seal killed");
        ScratchDir folder;
        ScratchDir program;
        ScratchDir aside;
        const Bytes first = TextBytes(5000, 1);
        const Bytes second = TextBytes(7000, 2);
        WriteBytes(folder.File("a.txt"), first);
        WriteBytes(folder.File("b.txt"), second);
        const KilledSeal killed(folder.File("a.txt"), folder, program, aside, strong);
        ASSERT_FALSE(killed.temporary.empty());
        ASSERT_TRUE(fs::exists(fs::u8path(killed.temporary)));
        EXPECT_EQ(first, ReadBytes(folder.File("a.txt")));
        WriteText(folder.File("a.txt.enc"), "the user's own notes");
        WriteText(folder.File(USERS_TEMP_NAME), "named like a temporary file");
        WriteText(folder.File(USERS_BACKUP_NAME), "and its backup");

        CRecordedJobs run(program.Path());
        run.jobs.BeginBatch();
        run.jobs.RunPaths({folder.Path()}, WALK_ENCRYPT, PASSWORD);
        run.jobs.EndBatch(WALK_ENCRYPT);

        EXPECT_FALSE(run.jobs.BatchStopped()) << (run.view.Messages().empty() ? "" : run.view.Messages()[0]);
        EXPECT_EQ(run.view.Failure(), std::vector<std::string>());
        EXPECT_EQ((std::vector<std::string>{folder.File(USERS_TEMP_NAME) + SUFFIX_ENCRYPTED,
                                            folder.File(USERS_BACKUP_NAME) + SUFFIX_ENCRYPTED,
                                            folder.File("a.txt") + SUFFIX_ENCRYPTED,
                                            folder.File("a.txt.enc") + SUFFIX_ENCRYPTED,
                                            folder.File("b.txt") + SUFFIX_ENCRYPTED}),
                  run.view.Success());
        EXPECT_EQ((std::vector<std::string>{USERS_TEMP_NAME, USERS_BACKUP_NAME, "a.txt", "a.txt.enc", "b.txt"}),
                  folder.Names());
        EXPECT_EQ(OwnFilesIn(program.Path()), std::vector<std::string>());

        run.jobs.BeginBatch();
        run.jobs.RunPaths({folder.Path()}, WALK_DECRYPT, PASSWORD);
        EXPECT_EQ(run.view.Failure(), std::vector<std::string>());
        EXPECT_EQ(first, ReadBytes(folder.File("a.txt")));
        EXPECT_EQ(second, ReadBytes(folder.File("b.txt")));
        EXPECT_EQ("the user's own notes", ReadText(folder.File("a.txt.enc")));
        EXPECT_EQ("named like a temporary file", ReadText(folder.File(USERS_TEMP_NAME)));
        EXPECT_EQ("and its backup", ReadText(folder.File(USERS_BACKUP_NAME)));
    }
}

// A record proves only the very file it was made for: a user's file moved into the leftover's
// place stays, named directly or met in a walk; the record goes.
TEST(Leftovers, AUsersFileInALeftoversPlaceIsKept) {
    for (const bool named : {true, false}) {
        SCOPED_TRACE(named ? "named directly" : "in a walk");
        ScratchDir folder;
        ScratchDir program;
        ScratchDir aside;
        WriteBytes(folder.File("a.txt"), TextBytes(3000, 3));
        const KilledSeal killed(folder.File("a.txt"), folder, program, aside);
        ASSERT_FALSE(killed.temporary.empty());
        WriteText(folder.File("mine.txt"), "the user's file now");
        fs::rename(fs::u8path(folder.File("mine.txt")), fs::u8path(killed.temporary));

        CRecordedJobs run(program.Path());
        run.jobs.BeginBatch();
        run.jobs.RunPaths({named ? killed.temporary : folder.Path()}, WALK_ENCRYPT, PASSWORD);
        EXPECT_EQ(run.view.Failure(), std::vector<std::string>());
        ASSERT_FALSE(run.view.Success().empty()) << (run.view.Messages().empty() ? "" : run.view.Messages()[0]);
        EXPECT_EQ(run.view.Success().front(), killed.temporary + SUFFIX_ENCRYPTED);
        EXPECT_TRUE(fs::exists(fs::u8path(killed.temporary)));
        EXPECT_EQ(OwnFilesIn(program.Path()), std::vector<std::string>());
        run.jobs.BeginBatch();
        run.jobs.RunPaths({killed.temporary}, WALK_DECRYPT, PASSWORD);
        EXPECT_EQ("the user's file now", ReadText(killed.temporary));
    }
}

}  // namespace
