#pragma once
// A job object over a recording view, with its temporary files in a scratch folder of its own.
#include <gtest/gtest.h>

#include <string>

#include "jobs/crypt_jobs.h"
#include "platform/faults.h"
#include "tests/support/recorded_jobs.h"
#include "tests/support/recording_view.h"
#include "tests/support/test_files.h"

const char TEST_PASSWORD[] = "secret";

class JobTest : public ::testing::Test {
protected:
    JobTest() : jobs(view, TEST_DEFAULT_PASSWORD) { jobs.SetProgramFolder(programFolder.Path()); }

    // Nothing the jobs made stays in the program's folder or beside the file.
    void ExpectNoTemporaryFiles(const std::string& path) {
        EXPECT_EQ(programFolder.Names(), std::vector<std::string>());
        EXPECT_FALSE(platform::FileExists(path + ".enc"));
    }

    // The times the job last handed to the platform keep the creation time it found: read
    // back, Wine on a Linux disk and Linux itself would not show a dropped one.
    static void ExpectCreationTimeHandedBack(const platform::FileTimes& found) {
        ASSERT_NE(found.creation, 0u) << "no creation time to compare here";
        EXPECT_EQ(platform::faults::LastTimesGiven().creation, found.creation);
    }

    ScratchDir files;
    ScratchDir programFolder;
    CRecordingView view;
    CCryptJobs jobs;
};
