#pragma once
// The jobs over a recording view (tests/support/recorded_jobs.h), with a scratch folder
// for the files and a private folder of their own.
#include <gtest/gtest.h>

#include <string>

#include "jobs/crypt_jobs.h"
#include "platform/faults.h"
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

    // The times the job last handed to the platform keep the creation time it found: read
    // back, Wine on a Linux disk and Linux itself would not show a dropped one.
    static void ExpectCreationTimeHandedBack(const platform::FileTimes& found) {
        ASSERT_NE(found.creation, 0u) << "no creation time to compare here";
        EXPECT_EQ(platform::faults::LastTimesGiven().creation, found.creation);
    }

    ScratchDir files;
    ScratchDir privateFolder;
    CRecordedJobs run{privateFolder.Path()};
    CRecordingView& view = run.view;
    CCryptJobs& jobs = run.jobs;
};
