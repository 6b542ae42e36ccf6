// A rename lasts through a crash once its folder is flushed: the lines of a batch wait for
// that flush, which the files of one folder share.
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "platform/faults.h"
#include "tests/jobs/job_fixture.h"

namespace {

using FolderFlushTest = JobTest;

// Sees, at each line, whether every rename done so far was followed by a folder flush: a
// line reports a file done, and a rename not yet flushed may be undone by a crash. Now and
// then the step between two files takes longer than lines are ever held, so held lines are
// shown while the next file is under way, before its rename.
class FlushWatchingView : public CRecordingView {
public:
    void FileJobDone() override {
        if (++m_jobsDone % 8 == 0) std::this_thread::sleep_for(std::chrono::milliseconds(60));
    }
    void AddListLine(ListId list, const std::string& line) override {
        if (platform::faults::Calls(platform::faults::Op::Rename) != m_renamesFlushed) m_early.push_back(line);
        CRecordingView::AddListLine(list, line);
    }
    void Watch() {
        platform::faults::Disarm();
        m_renamesFlushed = 0;
        m_flushes = 0;
        HookNextFlush();
    }
    const std::vector<std::string>& Early() const { return m_early; }
    int Flushes() const { return m_flushes; }

private:
    void HookNextFlush() { platform::faults::Hook(platform::faults::Op::FolderFlush, 1, &FlushSeen, this); }
    static void FlushSeen(void* context) {
        auto* view = static_cast<FlushWatchingView*>(context);
        view->m_renamesFlushed = platform::faults::Calls(platform::faults::Op::Rename);
        ++view->m_flushes;
        view->HookNextFlush();
    }

    int m_renamesFlushed = 0;
    int m_flushes = 0;
    int m_jobsDone = 0;
    std::vector<std::string> m_early;
};

TEST_F(FolderFlushTest, LinesComeOnlyAfterTheirFolderIsFlushedAndFilesOfAFolderShareAFlush) {
    const std::string root = files.MakeFolder("flushed");
    const std::string sub = files.MakeFolder(platform::JoinPath("flushed", "sub"));
    const int perFolder = 20;
    std::vector<std::string> paths;
    for (const auto& [folder, prefix] : {std::pair<std::string, std::string>{root, "f"}, {sub, "g"}})
        for (int i = 0; i < perFolder; ++i) {
            paths.push_back(platform::JoinPath(folder, prefix + std::to_string(10 + i)));
            WriteText(paths.back(), "content of " + paths.back());
        }
    FlushWatchingView watching;
    CCryptJobs batch(watching, TEST_DEFAULT_PASSWORD);
    batch.SetPrivateFolder(privateFolder.Path());

    for (const auto& [mode, suffix] : {std::pair<WalkMode, std::string>{WALK_ENCRYPT, " -- 加密成功"},
                                       {WALK_DECRYPT, " -- 解密成功!"}}) {
        SCOPED_TRACE(suffix);
        watching.Watch();
        batch.BeginBatch();
        batch.WalkFolder(root, mode, TEST_PASSWORD);
        batch.EndBatch(mode);
        platform::faults::Disarm();

        std::vector<std::string> expected;
        for (size_t i = 0; i < paths.size(); ++i) {
            if (i == static_cast<size_t>(perFolder)) expected.push_back("-----目录： sub");
            expected.push_back(paths[i] + suffix);
        }
        EXPECT_EQ(watching.Success(), expected);
        EXPECT_TRUE(watching.Failure().empty());
        EXPECT_EQ(watching.Early(), std::vector<std::string>()) << "shown before the flush of their renames";
        EXPECT_GE(watching.Flushes(), 2) << "one flush at least per folder";
        EXPECT_LT(watching.Flushes(), perFolder) << "a flush per file";
    }
    for (const std::string& path : paths) EXPECT_EQ(ReadBytes(path), BytesOf("content of " + path));
}

}  // namespace
