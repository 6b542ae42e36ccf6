#include "jobs/batch_queue.h"

#include <gtest/gtest.h>

using Paths = std::vector<std::string>;

// Explorer's many processes for one selection become one batch; a start of the other mode,
// or one made while the batch runs, waits for the next.
TEST(BatchQueue, StartsOfOneModeJoinTheWaitingBatchAndOthersLineUp) {
    CBatchQueue queue;
    queue.Add(WALK_ENCRYPT, {"a"});
    queue.Add(WALK_ENCRYPT, {"b", "a"});
    ASSERT_NE(queue.Front(), nullptr);
    EXPECT_EQ(queue.Front()->paths, (Paths{"a", "b"}));
    // While its questions are asked, the front batch still takes starts of its mode.
    queue.Add(WALK_ENCRYPT, {"c"});
    queue.Add(WALK_DECRYPT, {"d"});
    queue.Add(WALK_DECRYPT, {"e"});
    queue.Add(std::nullopt, {"f"});
    queue.Add(WALK_ENCRYPT, {});

    const QueuedBatch first = queue.TakeFront();
    EXPECT_EQ(first.mode, WALK_ENCRYPT);
    EXPECT_EQ(first.paths, (Paths{"a", "b", "c"}));
    // The first runs now: a new start of its mode waits behind the others.
    queue.Add(WALK_ENCRYPT, {"g"});
    const QueuedBatch second = queue.TakeFront();
    EXPECT_EQ(second.mode, WALK_DECRYPT);
    EXPECT_EQ(second.paths, (Paths{"d", "e"}));
    const QueuedBatch third = queue.TakeFront();
    EXPECT_FALSE(third.mode.has_value());
    EXPECT_EQ(third.paths, Paths{"f"});
    EXPECT_EQ(queue.TakeFront().paths, Paths{"g"});
    EXPECT_TRUE(queue.Empty());
    EXPECT_EQ(queue.Front(), nullptr);
}

TEST(BatchQueue, AStartSurvivesItsPackingAndDamagedOnesAreRefused) {
    const struct {
        std::optional<WalkMode> mode;
        Paths paths;
    } starts[] = {
        {WALK_ENCRYPT, {"C:\\a b\\c.txt"}},
        {WALK_DECRYPT, {"D:\\x", "\\\\?\\D:\\很长的名字"}},
        {std::nullopt, {"Z:\\only"}},
    };
    for (const auto& start : starts) {
        std::optional<WalkMode> mode;
        Paths paths;
        ASSERT_TRUE(UnpackStart(PackStart(start.mode, start.paths), mode, paths));
        EXPECT_EQ(mode, start.mode);
        EXPECT_EQ(paths, start.paths);
    }
    std::optional<WalkMode> mode;
    Paths paths;
    for (const std::string& damaged : {std::string(), std::string("x\0a", 3), std::string("e"), std::string("ea"),
                                       std::string("e\0\0b", 4), std::string("e\0a\0", 4)})
        EXPECT_FALSE(UnpackStart(damaged, mode, paths)) << testing::PrintToString(damaged);
}
