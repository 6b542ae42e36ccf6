/*
 * Checks what the platform layer reports about the running program and its machine: local time,
 * program path and name, free memory and the last error. Expected values come from a second source
 * where there is one, such as the C runtime's clock. The tests share no state and can run in any
 * order.
 */
#include "platform/system.h"

#include <gtest/gtest.h>

#include <cctype>
#include <ctime>

#include "platform/file.h"
#include "platform/fs.h"
#include "tests/support/test_files.h"

namespace {

std::string CRuntimeStamp() {
    const std::time_t now = std::time(nullptr);
    char text[32] = {};
    std::strftime(text, sizeof text, "%Y%m%d%H%M%S", std::localtime(&now));
    return text;
}

}  // namespace

TEST(System, LocalTimeStampIsTheLocalTimeToTheSecond) {
    // The stamp is taken between two readings, so a second that turns over during the test still
    // matches one of them.
    const std::string before = CRuntimeStamp();
    const std::string stamp = platform::LocalTimeStamp();
    const std::string after = CRuntimeStamp();
    ASSERT_EQ(stamp.size(), 14u);
    for (char c : stamp) EXPECT_TRUE(std::isdigit(static_cast<unsigned char>(c))) << stamp;
    EXPECT_TRUE(stamp == before || stamp == after) << stamp << " not in " << before << ".." << after;
}

TEST(System, ProgramFolderHoldsTheRunningProgram) {
    const std::string folder = platform::ProgramFolder();
    ASSERT_FALSE(folder.empty());
    EXPECT_FALSE(platform::EndsWithSeparator(folder));
    EXPECT_TRUE(platform::FileExists(platform::JoinPath(folder, TEST_PROGRAM_NAME))) << folder;
    EXPECT_EQ(platform::ProgramPath(), platform::JoinPath(folder, TEST_PROGRAM_NAME));
}

TEST(System, ProgramNameIsTheFileNameWithoutItsExtension) {
    const std::string file = TEST_PROGRAM_NAME;
    // Without a dot rfind gives npos and substr keeps the whole name, so this also holds where
    // programs have no extension.
    EXPECT_EQ(platform::ProgramName(), file.substr(0, file.rfind('.')));
}

TEST(System, SomePhysicalMemoryIsAvailable) {
    EXPECT_GT(platform::AvailablePhysicalMemory(), uint64_t{1} << 20);
}

TEST(System, AFailedOpenLeavesItsReasonAndText) {
    ScratchDir dir;
    platform::File file;
    ASSERT_FALSE(file.Open(dir.File("missing"), platform::OpenMode::Read));
    // ENOENT and ERROR_FILE_NOT_FOUND are both 2.
    const unsigned code = platform::LastErrorCode();
    EXPECT_EQ(code, 2u);
    const std::string text = platform::ErrorText(code);
    // back() below needs a text that is not empty; the checks on it require that no line break
    // ends the message.
    ASSERT_FALSE(text.empty());
    EXPECT_NE(text.back(), '\n');
    EXPECT_NE(text.back(), '\r');
    EXPECT_NE(platform::ErrorText(5), text) << "each code has its own text";
}
