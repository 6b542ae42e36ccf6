// What an interrupted seal leaves beside a file (its partial temporary file) must not upset
// the next folder batch: the walk removes it without a line. A user's own "NAME.enc" is a
// file like any other.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "jobs/crypt_jobs.h"
#include "tests/support/recorded_jobs.h"
#include "tests/support/test_files.h"

namespace {

const char PASSWORD[] = "leftover";

TEST(Leftovers, AStaleEngineFileIsRemovedAndAUsersEncFileIsKept) {
    ScratchDir folder;
    ScratchDir program;
    const Bytes first = TextBytes(5000, 1);
    const Bytes second = TextBytes(7000, 2);
    WriteBytes(folder.File("a.txt"), first);
    WriteBytes(folder.File("b.txt"), second);
    // A container header and half a block: a seal killed while it wrote.
    Bytes partial{2, 0, 2, 6, 1, 2, 2, 2, 0, 5, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 8, 2, 8, 6, 5, 0x33, 0x44};
    const std::string leftover = folder.File(platform::NewOwnName("tmp"));
    WriteBytes(leftover, partial);
    WriteText(folder.File("a.txt.enc"), "the user's own notes");

    CRecordedJobs run(program.Path());
    run.jobs.BeginBatch();
    run.jobs.RunPaths({folder.Path()}, WALK_ENCRYPT, PASSWORD);
    run.jobs.EndBatch(WALK_ENCRYPT);

    EXPECT_FALSE(run.jobs.BatchStopped()) << (run.view.Messages().empty() ? "" : run.view.Messages()[0]);
    EXPECT_EQ((std::vector<std::string>{folder.File("a.txt") + SUFFIX_ENCRYPTED,
                                        folder.File("a.txt.enc") + SUFFIX_ENCRYPTED,
                                        folder.File("b.txt") + SUFFIX_ENCRYPTED}),
              run.view.Lines(LIST_SUCCESS));
    EXPECT_EQ((std::vector<std::string>{"a.txt", "a.txt.enc", "b.txt"}), folder.Names());

    run.jobs.BeginBatch();
    run.jobs.RunPaths({folder.Path()}, WALK_DECRYPT, PASSWORD);
    EXPECT_EQ(first, ReadBytes(folder.File("a.txt")));
    EXPECT_EQ(second, ReadBytes(folder.File("b.txt")));
    EXPECT_EQ("the user's own notes", ReadText(folder.File("a.txt.enc")));
}

}  // namespace
