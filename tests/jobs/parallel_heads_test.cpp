// Head jobs of one walk overlap: the lines must still be those of a serial batch, in its
// order, and each file the old one or the new one its line names.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "tests/jobs/job_fixture.h"

namespace {

// Every line as it is added, both lists in one order.
class CSequenceView : public CRecordingView {
public:
    void AddListLine(ListId list, const std::string& line) override {
        CRecordingView::AddListLine(list, line);
        sequence.push_back((list == LIST_SUCCESS ? "+ " : "- ") + line);
    }
    std::vector<std::string> sequence;
};

class ParallelHeadsTest : public ::testing::Test {
protected:
    ParallelHeadsTest() : jobs(view, TEST_DEFAULT_PASSWORD) { jobs.SetPrivateFolder(privateFolder.Path()); }

    // A large file whose head is `head`, its tail a hole.
    std::string Large(const std::string& name, const Bytes& head) {
        const std::string path = files.File(name);
        WriteBytes(path, head);
        std::filesystem::resize_file(std::filesystem::u8path(path), static_cast<uintmax_t>(LARGE_FILE_SIZE) + name.size());
        return path;
    }
    static Bytes HeadOf(const std::string& path) {
        Bytes bytes = ReadBytes(path);
        bytes.resize(HEAD_SIZE);
        return bytes;
    }
    std::vector<std::string> Walk(WalkMode mode) {
        view.sequence.clear();
        jobs.BeginBatch();
        jobs.RunPaths({files.Path()}, mode, TEST_PASSWORD);
        jobs.EndBatch(mode);
        return view.sequence;
    }

    ScratchDir files;
    ScratchDir privateFolder;
    CSequenceView view;
    CCryptJobs jobs;
};

TEST_F(ParallelHeadsTest, AWalkGivesTheLinesOfASerialOneInItsOrder) {
    // Runs of large files, broken by a small file, a head that does not compress, an empty
    // file and a subfolder.
    std::vector<std::pair<std::string, Bytes>> heads;
    const std::string s = "s";
    for (const std::string& name : {std::string("a.mkv"), std::string("c.mkv"), std::string("e.mkv"),
                                    platform::JoinPath(s, "g.mkv"), platform::JoinPath(s, "h.mkv"),
                                    platform::JoinPath(s, "i.mkv"), std::string("z.mkv")})
        heads.push_back({name, TextBytes(HEAD_SIZE, static_cast<uint32_t>(heads.size() + 1))});
    files.MakeFolder("s");
    std::vector<std::string> paths;
    for (const auto& head : heads) paths.push_back(Large(head.first, head.second));
    const std::string small = files.File("b.txt");
    WriteText(small, "a small file between two large ones");
    const Bytes random = RandomBytes(HEAD_SIZE, 4);
    const std::string incompressible = Large("d.mkv", random);
    const std::string empty = files.File("f");
    WriteText(empty, "");

    const std::vector<std::string> encrypted = Walk(WALK_ENCRYPT);
    const std::vector<std::string> expected = {
        "+ " + paths[0] + SUFFIX_ENCRYPTED, "+ " + small + SUFFIX_ENCRYPTED,   "+ " + paths[1] + SUFFIX_ENCRYPTED,
        "- " + incompressible + SUFFIX_ENCRYPT_FAILED, "+ " + paths[2] + SUFFIX_ENCRYPTED,
        "- " + empty + SUFFIX_EMPTY_FILE,           "+ " + std::string(FOLDER_LINE_PREFIX) + "s",
        "+ " + paths[3] + SUFFIX_ENCRYPTED,         "+ " + paths[4] + SUFFIX_ENCRYPTED,
        "+ " + paths[5] + SUFFIX_ENCRYPTED,         "+ " + paths[6] + SUFFIX_ENCRYPTED};
    EXPECT_EQ(encrypted, expected);
    EXPECT_EQ(view.Messages(), std::vector<std::string>{MSG_HEAD_TOO_LARGE});
    EXPECT_EQ(view.Status(), CLOSING_TEXT_ENCRYPT);
    EXPECT_EQ(jobs.m_nSuccessCount, 9);
    for (size_t i = 0; i < heads.size(); ++i) EXPECT_FALSE(HeadOf(paths[i]) == heads[i].second) << paths[i];
    EXPECT_TRUE(HeadOf(incompressible) == random);

    const std::vector<std::string> decrypted = Walk(WALK_DECRYPT);
    const std::vector<std::string> expectedBack = {
        "+ " + paths[0] + SUFFIX_DECRYPTED,         "+ " + small + SUFFIX_DECRYPTED,   "+ " + paths[1] + SUFFIX_DECRYPTED,
        "+ " + incompressible + SUFFIX_NOT_ENCRYPTED, "+ " + paths[2] + SUFFIX_DECRYPTED,
        "+ " + empty + SUFFIX_NOT_ENCRYPTED,       "+ " + std::string(FOLDER_LINE_PREFIX) + "s",
        "+ " + paths[3] + SUFFIX_DECRYPTED,         "+ " + paths[4] + SUFFIX_DECRYPTED,
        "+ " + paths[5] + SUFFIX_DECRYPTED,         "+ " + paths[6] + SUFFIX_DECRYPTED};
    EXPECT_EQ(decrypted, expectedBack);
    for (size_t i = 0; i < heads.size(); ++i) EXPECT_TRUE(HeadOf(paths[i]) == heads[i].second) << paths[i];
    EXPECT_EQ(OwnFilesIn(privateFolder.Path()), std::vector<std::string>());
}

// A file named twice in one list is looked at the second time only once its first head is
// written: it is encrypted once, and then taken for encrypted.
TEST_F(ParallelHeadsTest, AFileNamedTwiceIsEncryptedOnce) {
    const Bytes head = TextBytes(HEAD_SIZE, 8);
    const std::string path = Large("twice.mkv", head);
    const std::string other = Large("other.mkv", TextBytes(HEAD_SIZE, 9));
    view.sequence.clear();
    jobs.BeginBatch();
    jobs.RunFiles({path, other, path}, WALK_ENCRYPT, TEST_PASSWORD);
    jobs.EndBatch(WALK_ENCRYPT);
    EXPECT_EQ(view.sequence, (std::vector<std::string>{"+ " + path + SUFFIX_ENCRYPTED, "+ " + other + SUFFIX_ENCRYPTED,
                                                       "- " + path + SUFFIX_ALREADY_ENCRYPTED}));
    jobs.BeginBatch();
    jobs.RunFiles({path}, WALK_DECRYPT, TEST_PASSWORD);
    EXPECT_TRUE(HeadOf(path) == head);
}

}  // namespace
