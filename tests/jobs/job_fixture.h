#pragma once
// The jobs over a recording view (tests/support/recorded_jobs.h), with a scratch folder
// for the files and a private folder of their own.
#include <gtest/gtest.h>

#include <string>

#include "tests/support/recorded_jobs.h"
#include "tests/support/test_files.h"

const char TEST_PASSWORD[] = "secret";

class JobTest : public ::testing::Test {
protected:
    // Nothing the jobs made stays in the private folder (but its lock) or beside the file.
    void ExpectNoTemporaryFiles(const std::string& path) {
        EXPECT_EQ(OwnFilesIn(privateFolder.Path()), std::vector<std::string>());
        const size_t separator = platform::LastSeparator(path);
        EXPECT_EQ(OwnFilesIn(path.substr(0, separator)), std::vector<std::string>());
    }

    ScratchDir files;
    ScratchDir privateFolder;
    CRecordedJobs run{privateFolder.Path()};
    CRecordingView& view = run.view;
    CCryptJobs& jobs = run.jobs;
};
