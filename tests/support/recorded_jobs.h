#pragma once
// A job object over a recording view, keeping its head copies, journals and lock in a
// given private folder.
#include <string>

#include "jobs/crypt_jobs.h"
#include "tests/support/recording_view.h"

// What the jobs use when given an empty password (8 characters, as the product's is).
const char TEST_DEFAULT_PASSWORD[] = "Dflt#pw8";

struct CRecordedJobs {
    explicit CRecordedJobs(const std::string& privateFolder) : jobs(view, TEST_DEFAULT_PASSWORD) {
        jobs.SetPrivateFolder(privateFolder);
    }
    CRecordedJobs(const CRecordedJobs&) = delete;
    CRecordedJobs& operator=(const CRecordedJobs&) = delete;

    CRecordingView view;
    CCryptJobs jobs;
};
