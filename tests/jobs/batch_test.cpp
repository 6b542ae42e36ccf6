/*
 * Runs real batches over scratch files and compares the list lines, status text, messages and file
 * bytes they leave behind. Most tests share the fixture's jobs and view, and follow one order:
 * BeginBatch clears the lists, a Run or Walk call does the files, EndBatch sets the closing text.
 * The stop cases build their own jobs around a view that counts finished files and answers when
 * asked whether to end. The log tests add lines directly and save them, with no files to process.
 */
#include <gtest/gtest.h>

#include <filesystem>

#include "platform/dir_search.h"
#include "tests/jobs/job_fixture.h"
#include "tests/support/folder_links.h"

namespace {

using BatchTest = JobTest;

// Folders listed before, between and after files: the walk takes entries as listed, mixed,
// each folder whole before the next entry.
TEST_F(BatchTest, FolderBatchWalksEntriesInListedOrderDepthFirst) {
    const std::string root = files.MakeFolder("root");
    const auto file = [&](const std::string& folder, const std::string& name) {
        // An empty folder name puts the file directly in root, between the subfolders a, c and e
        // in name order.
        const std::string path = platform::JoinPath(folder.empty() ? root : platform::JoinPath(root, folder), name);
        WriteText(path, "file " + name);
        return path;
    };
    for (const char* folder : {"a", "c", "e"}) files.MakeFolder(platform::JoinPath("root", folder));
    const std::string a1 = file("a", "a1"), b = file("", "b"), c1 = file("c", "c1"), c2 = file("c", "c2");
    const std::string d = file("", "d"), e1 = file("e", "e1");
    view.SetStatusText("previous batch");

    jobs.BeginBatch();
    jobs.WalkFolder(root, WALK_ENCRYPT, TEST_PASSWORD);
    jobs.EndBatch(WALK_ENCRYPT);

    // The search order of the test platforms: by name (NTFS, and the sorted POSIX search).
    const std::string done = " -- 加密成功";
    // A subfolder gets a heading line before its files, but the root that was passed in gets none.
    EXPECT_EQ(view.Success(), (std::vector<std::string>{"-----目录： a", a1 + done, b + done, "-----目录： c",
                                                        c1 + done, c2 + done, d + done, "-----目录： e", e1 + done}));
    EXPECT_TRUE(view.Failure().empty());
    // Heading lines count as well: six files and three folders make 9.
    EXPECT_EQ(jobs.m_nSuccessCount, 9);
    ASSERT_GE(view.Statuses().size(), 2u);
    // The last progress text comes just before the closing one; the size check above keeps the
    // index from wrapping below zero.
    EXPECT_EQ(view.Statuses()[view.Statuses().size() - 2], "正在加密：9");
    EXPECT_EQ(view.Status(), "加密完成");
    EXPECT_TRUE(jobs.IsEncryptedFile(e1));
}

// With nothing to do there is not even a heading for the folder itself, yet EndBatch still shows
// its closing text.
TEST_F(BatchTest, EmptyFolderGivesEmptyListsAndTheClosingText) {
    const std::string root = files.MakeFolder("empty");
    jobs.BeginBatch();
    jobs.RunPaths({root}, WALK_DECRYPT, TEST_PASSWORD);
    jobs.EndBatch(WALK_DECRYPT);
    EXPECT_TRUE(view.Success().empty());
    EXPECT_TRUE(view.Failure().empty());
    EXPECT_EQ(view.Status(), "解密完成");
}

TEST_F(BatchTest, BeginBatchEmptiesBothListsAndTheCount) {
    jobs.AddSuccessLine("old success");
    jobs.AddFailureLine("old failure");
    jobs.BeginBatch();
    EXPECT_TRUE(view.Success().empty());
    EXPECT_TRUE(view.Failure().empty());
    EXPECT_EQ(jobs.m_nSuccessCount, 0);
}

// The path in the middle is never written, so opening it fails. That gives one message instead of
// a failure line and ends the batch: the file before it stays encrypted, the one after it is not
// touched.
TEST_F(BatchTest, FileThatCannotBeOpenedStopsTheBatch) {
    const std::string first = files.File("first"), missing = files.File("missing"), last = files.File("last");
    WriteText(first, "first");
    WriteText(last, "last");

    jobs.BeginBatch();
    jobs.RunFiles({first, missing, last}, WALK_ENCRYPT, TEST_PASSWORD);
    jobs.EndBatch(WALK_ENCRYPT);

    EXPECT_TRUE(jobs.BatchStopped());
    EXPECT_EQ(view.Success(), std::vector<std::string>{first + " -- 加密成功"});
    EXPECT_TRUE(view.Failure().empty());
    ASSERT_EQ(view.Messages().size(), 1u);
    EXPECT_NE(view.Messages()[0].find(missing), std::string::npos) << view.Messages()[0];
    // Being longer than the path by more than two bytes shows that the message holds more than the
    // name and a separator.
    EXPECT_GT(view.Messages()[0].size(), missing.size() + 2) << "no system text";
    // EndBatch leaves the progress text of a stopped batch in place, here with the count of the
    // one file done.
    EXPECT_EQ(view.Status(), "正在加密：1");
    EXPECT_EQ(ReadBytes(last), BytesOf("last"));

    // The next batch runs again.
    jobs.BeginBatch();
    // The same file that was left alone is now encrypted, which shows that BeginBatch clears the
    // stopped state.
    jobs.RunFiles({last}, WALK_ENCRYPT, TEST_PASSWORD);
    jobs.EndBatch(WALK_ENCRYPT);
    EXPECT_FALSE(jobs.BatchStopped());
    EXPECT_EQ(view.Status(), "加密完成");
}

TEST_F(BatchTest, PathsRunInOrderFilesAndFoldersAlike) {
    const std::string folder = files.MakeFolder("folder");
    const std::string inner = platform::JoinPath(folder, "inner"), lone = files.File("lone");
    WriteText(inner, "inner");
    WriteText(lone, "lone");
    jobs.BeginBatch();
    jobs.RunPaths({lone, folder}, WALK_DECRYPT, TEST_PASSWORD);
    // Decrypting a plain file is reported in the success list, not the failure list. The folder's
    // file follows the lone one because the paths were given in that order.
    EXPECT_EQ(view.Success(), (std::vector<std::string>{lone + " -- 未加密", inner + " -- 未加密"}));
}

// Every kind of folder link the platform has, made for real: a link into the tree itself
// and one out of it. Neither is walked.
TEST_F(BatchTest, WalkDoesNotFollowLinksToFolders) {
    for (FolderLink kind : FolderLinkKinds()) {
        SCOPED_TRACE(FolderLinkName(kind));
        const std::string name = kind == FolderLink::Junction ? "junction" : "symbolic";
        const std::string root = files.MakeFolder("tree " + name);
        const std::string outside = files.MakeFolder("outside " + name);
        const std::string kept = platform::JoinPath(outside, "kept");
        WriteText(kept, "behind a link");
        const std::string own = platform::JoinPath(root, "own");
        WriteText(own, "own file");
        const std::string error = MakeFolderLink(kind, root, platform::JoinPath(root, "loop"));
        // Skips only if the link failed and the platform gives a reason for it; a failure without
        // a reason goes on to the assertion below. The skip leaves the whole test, so later kinds
        // are not tried either.
        if (!error.empty() && !WhyNoFolderLinks().empty()) GTEST_SKIP() << WhyNoFolderLinks() << ": " << error;
        ASSERT_EQ(error, "") << "cannot make a link here";
        ASSERT_EQ(MakeFolderLink(kind, outside, platform::JoinPath(root, "out")), "") << "cannot make a link here";
        // Reaching the file through the link proves that the link works; otherwise a walk that
        // missed it would prove nothing.
        ASSERT_TRUE(platform::FileExists(platform::JoinPath(root, platform::JoinPath("out", "kept"))))
            << "the link does not lead to its folder";

        // Each kind gets its own jobs and view, so lines from the previous kind cannot mix with
        // these.
        CRecordedJobs batch(privateFolder.Path());
        batch.jobs.BeginBatch();
        batch.jobs.WalkFolder(root, WALK_ENCRYPT, TEST_PASSWORD);
        batch.jobs.EndBatch(WALK_ENCRYPT);

        EXPECT_EQ(batch.view.Success(), std::vector<std::string>{own + " -- 加密成功"});
        // Failure lines are allowed here, as long as none of them names the file behind the link.
        for (const std::string& line : batch.view.Failure()) EXPECT_EQ(line.find("kept"), std::string::npos) << line;
        EXPECT_EQ(ReadBytes(kept), BytesOf("behind a link"));
        EXPECT_EQ(batch.view.Status(), "加密完成");
    }
}

// A failure line leaves both the count and the status text alone, while each success line raises
// the count and shows it at once.
TEST_F(BatchTest, SuccessLinesRaiseTheCountFailureLinesDoNot) {
    view.SetStatusText("previous");
    jobs.AddFailureLine("a failure");
    EXPECT_EQ(jobs.m_nSuccessCount, 0);
    EXPECT_EQ(view.Status(), "previous");
    jobs.AddSuccessLine("a success");
    jobs.AddSuccessLine("another");
    EXPECT_EQ(jobs.m_nSuccessCount, 2);
    EXPECT_EQ(view.Status(), "正在加密：2");
}

TEST_F(BatchTest, ListExtentFollowsTheWidestLineAndNeverShrinks) {
    jobs.AddSuccessLine("a fairly long success line");
    jobs.AddSuccessLine("short");
    jobs.AddFailureLine("fail");
    // The width is one per byte in this view: the first line has 26 bytes, and the shorter second
    // line does not reduce that.
    EXPECT_EQ(view.ListExtent(LIST_SUCCESS), 26);
    EXPECT_EQ(view.ListExtent(LIST_FAIL), 4);
    jobs.BeginBatch();
    jobs.AddSuccessLine("tiny");
    // BeginBatch has emptied the list, but the extent outlives it, so a line of 4 bytes still
    // leaves 26.
    EXPECT_EQ(view.ListExtent(LIST_SUCCESS), 26);
}

TEST_F(BatchTest, SavedLogsAreTheLinesEachEndedByCrLf) {
    jobs.AddSuccessLine("C:\\one -- 加密成功");
    jobs.AddSuccessLine("-----目录： s");
    jobs.AddFailureLine("C:\\two -- 空文件");
    const std::string name = files.File("result.txt");

    // The name is only a stem: the success list goes to the name with _Suc added and the failure
    // list to the name with _Fail.
    ASSERT_EQ(jobs.SaveLogs(name), SAVE_LOG_OK);

    EXPECT_EQ(ReadBytes(name + "_Suc"), BytesOf(CrLfLines({"C:\\one -- 加密成功", "-----目录： s"})));
    EXPECT_EQ(ReadBytes(name + "_Fail"), BytesOf(CrLfLines({"C:\\two -- 空文件"})));

    // Saving again with empty lists replaces both with empty files.
    jobs.BeginBatch();
    ASSERT_EQ(jobs.SaveLogs(name), SAVE_LOG_OK);
    EXPECT_TRUE(ReadBytes(name + "_Suc").empty());
    EXPECT_TRUE(ReadBytes(name + "_Fail").empty());
}

TEST_F(BatchTest, LogThatCannotBeCreatedIsReported) {
    const std::string nowhere = platform::JoinPath(files.File("no-such-folder"), "log");
    // The success log is tried first, so a missing parent folder is reported as its failure.
    EXPECT_EQ(jobs.SaveLogs(nowhere), SAVE_LOG_SUCCESS_FAILED);
    EXPECT_EQ(CCryptJobs::SaveLogMessage(SAVE_LOG_SUCCESS_FAILED), "保存成功日志错误！");

    // N + "_Fail" is a folder: the success log is written and stays.
    const std::string name = files.File("log");
    // A folder already holding the failure log's name makes creating that file fail, after the
    // success log has been written.
    files.MakeFolder("log_Fail");
    jobs.AddSuccessLine("done");
    EXPECT_EQ(jobs.SaveLogs(name), SAVE_LOG_FAILURE_FAILED);
    EXPECT_EQ(CCryptJobs::SaveLogMessage(SAVE_LOG_FAILURE_FAILED), "保存失败日志错误！");
    EXPECT_EQ(ReadBytes(name + "_Suc"), BytesOf("done\r\n"));
}

// Names in the system code page: GBK under Windows (the literals are compiled to it), UTF-8 elsewhere.
TEST_F(BatchTest, ChineseNamesRoundTripAndTheirLinesKeepTheirBytes) {
    const std::string folder = files.MakeFolder("photos");
    const std::string path = platform::JoinPath(folder, "大文件加密.txt");
    WriteText(path, "中文内容");
    jobs.BeginBatch();
    jobs.RunPaths({folder}, WALK_ENCRYPT, TEST_PASSWORD);
    ASSERT_EQ(view.Success(), std::vector<std::string>{path + " -- 加密成功"});
    // No BeginBatch comes between the two runs, so the encryption line stays and the log saved
    // below holds both.
    jobs.RunPaths({path}, WALK_DECRYPT, TEST_PASSWORD);
    EXPECT_EQ(ReadBytes(path), BytesOf("中文内容"));

    std::vector<std::string> names;
    platform::DirectorySearch search;
    ASSERT_TRUE(search.Start(folder));
    while (search.Next())
        if (!search.IsDots()) names.push_back(search.Name());
    // The folder holds the one file under its unchanged name, with nothing else left beside it
    // after both runs.
    EXPECT_EQ(names, std::vector<std::string>{"大文件加密.txt"});

    const std::string log = files.File("日志");
    ASSERT_EQ(jobs.SaveLogs(log), SAVE_LOG_OK);
    const Bytes saved = ReadBytes(log + "_Suc");
    EXPECT_EQ(saved, BytesOf(CrLfLines({path + " -- 加密成功", path + " -- 解密成功!"})));
#ifdef _WIN32
    const std::string encryptedWord = "bcd3c3dc";       // 加密 in GBK
#else
    const std::string encryptedWord = "e58aa0e5af86";   // 加密 in UTF-8
#endif
    // Looks for the word as fixed hex bytes, so the check does not depend on how the compiler
    // encodes the literals used above.
    EXPECT_NE(Hex(saved.data(), saved.size()).find(encryptedWord), std::string::npos);
}

// A view that asks the batch to end once it has heard of `stopAfter` finished file jobs.
class CStoppingView : public CRecordingView {
public:
    explicit CStoppingView(int stopAfter) : m_nStopAfter(stopAfter) {}
    // A limit of 0 is met before the first file. The test for a negative limit is needed because 0
    // finished jobs would already satisfy -1.
    bool StopRequested() override { return m_nStopAfter >= 0 && m_nDone >= m_nStopAfter; }
    void FileJobDone() override { ++m_nDone; }
    int Done() const { return m_nDone; }

private:
    int m_nStopAfter;
    int m_nDone = 0;
};

// One row of the table: how the four files are handed over, when to stop, and the number done and
// status text expected.
struct StopCase {
    bool folder;    // the files as one folder batch, or picked one by one
    int stopAfter;  // -1: never asked to stop
    int expectDone;
    const char* expectStatus;
};

class BatchStopTest : public ::testing::TestWithParam<StopCase> {};

// Four files with known text go through one batch, and the jobs counted by the view, the success
// lines and the changed files must all come to the same number.
TEST_P(BatchStopTest, EndsBetweenFileJobsAndKeepsTheLines) {
    const StopCase c = GetParam();
    ScratchDir dir;
    ScratchDir privateFolder;
    std::vector<std::string> paths;
    for (const char* name : {"a", "b", "c", "d"}) {
        paths.push_back(dir.File(name));
        WriteText(paths.back(), std::string("content of ") + name);
    }
    CStoppingView view(c.stopAfter);
    CCryptJobs jobs(view, TEST_DEFAULT_PASSWORD);
    // This folder lies outside the one being walked, so nothing put in it can be taken for a file
    // of the batch.
    jobs.SetPrivateFolder(privateFolder.Path());
    jobs.BeginBatch();
    if (c.folder)
        jobs.RunPaths({dir.Path()}, WALK_ENCRYPT, TEST_PASSWORD);
    else
        jobs.RunFiles(paths, WALK_ENCRYPT, TEST_PASSWORD);
    jobs.EndBatch(WALK_ENCRYPT);

    EXPECT_EQ(view.Done(), c.expectDone);
    EXPECT_EQ(view.Status(), c.expectStatus);
    EXPECT_EQ(view.Success().size(), static_cast<size_t>(c.expectDone)) << "the lines of the jobs that ran stay";
    int changed = 0;
    // Searching back from position 0 matches only at the start of the text. With a limit of 2, a
    // and b no longer begin with their plain text and add 1 each, c and d add 0, which makes 2.
    for (const std::string& path : paths) changed += ReadText(path).rfind("content of ", 0) == 0 ? 0 : 1;
    EXPECT_EQ(changed, c.expectDone) << "the files after the stop are left alone";
}

// Both ways of handing over files run once without a limit and once stopped partway; the limit of
// 0 is tried with picked files only.
INSTANTIATE_TEST_SUITE_P(Cases, BatchStopTest,
                         testing::Values(StopCase{false, -1, 4, "加密完成"}, StopCase{false, 2, 2, "已停止"},
                                         StopCase{false, 0, 0, "已停止"}, StopCase{true, -1, 4, "加密完成"},
                                         StopCase{true, 3, 3, "已停止"}));

}  // namespace
