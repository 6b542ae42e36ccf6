// Heads whose sealed form lands right at the largest one the head region holds: every head
// either comes back whole or is refused untouched, never reported done and lost.
#include <gtest/gtest.h>

#include "platform/file.h"
#include "tests/jobs/job_fixture.h"

namespace {

const size_t HEAD = 768000;
const size_t LENGTH_AT = 767964;
const size_t LARGE = 30485760;
// A container is 25 bytes and whole blocks; the largest that ends before the marker at 767956.
const uint32_t LARGEST_FITTING = 25 + 16 * ((767956 - 25) / 16);
const char PASSWORD[] = "secret";

class HeadLimitTest : public JobTest {
protected:
    HeadLimitTest() : path(files.File("archive.zip")), noise(RandomBytes(HEAD, 29)) {
        WriteBytes(path, Bytes(LARGE, 0));
    }

    // The first `random` bytes of noise, then zeros: the gzip form grows by about a byte per noise byte.
    Bytes HeadWith(size_t random) const {
        Bytes head(HEAD, 0);
        std::copy(noise.begin(), noise.begin() + random, head.begin());
        return head;
    }

    // Only the head changes: the 30 MB around it are written once.
    void PutHead(const Bytes& head) {
        platform::File file;
        ASSERT_TRUE(file.Open(path, platform::OpenMode::Update));
        ASSERT_TRUE(file.Write(head.data(), head.size()));
    }
    Bytes ReadHead() {
        Bytes head(HEAD);
        platform::File file;
        EXPECT_TRUE(file.Open(path, platform::OpenMode::Read));
        EXPECT_EQ(file.Read(head.data(), HEAD), static_cast<int64_t>(HEAD));
        return head;
    }

    // The sealed length written for this head, or 0 when the head was refused.
    uint32_t SealedLength(size_t random) {
        PutHead(HeadWith(random));
        if (!jobs.HeadEncrypt(path, PASSWORD)) return 0;
        const Bytes head = ReadHead();
        return head[LENGTH_AT] | head[LENGTH_AT + 1] << 8 | head[LENGTH_AT + 2] << 16 |
               static_cast<uint32_t>(head[LENGTH_AT + 3]) << 24;
    }

    const std::string path;
    const Bytes noise;
};

TEST_F(HeadLimitTest, HeadsAtTheLimitRoundTripOrAreRefusedUnchanged) {
    // The largest noise prefix whose head is still taken.
    size_t taken = HEAD - 2048, refused = HEAD;
    ASSERT_NE(SealedLength(taken), 0u);
    ASSERT_EQ(SealedLength(refused), 0u);
    while (refused - taken > 1) {
        const size_t middle = (taken + refused) / 2;
        (SealedLength(middle) != 0 ? taken : refused) = middle;
    }
    EXPECT_EQ(SealedLength(taken), LARGEST_FITTING) << "the limit is not where the head region ends";

    const struct {
        const char* name;
        size_t random;
        bool fits;
    } cases[] = {
        {"below", taken - 16, true},
        {"at", taken, true},
        {"above", taken + 1, false},
        {"16 above", taken + 17, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const Bytes head = HeadWith(c.random);
        PutHead(head);
        CRecordedJobs run(privateFolder.Path());
        run.jobs.EncryptOneFile(path, PASSWORD);
        if (c.fits) {
            ASSERT_EQ(run.view.Success(), std::vector<std::string>{path + " -- 加密成功"});
            run.jobs.DecryptOneFile(path, PASSWORD);
            EXPECT_EQ(run.view.LastSuccess(), path + " -- 解密成功!") << "reported done, then lost";
        } else {
            EXPECT_EQ(run.view.Failure(), std::vector<std::string>{path + " -- 加密失败"});
            EXPECT_EQ(run.view.Messages(), std::vector<std::string>{"无法加密，请联系开发商!"});
        }
        ASSERT_EQ(platform::FileLength(path), static_cast<int64_t>(LARGE));
        EXPECT_TRUE(ReadHead() == head) << "the head did not come back";
        ExpectNoTemporaryFiles(path);
    }
}

}  // namespace
