#pragma once
// A job object over a recording view, keeping its temporary files in a given program folder.
#include <string>

#include "jobs/crypt_jobs.h"
#include "tests/support/recording_view.h"

// What the jobs use when given an empty password (8 characters, as the product's is).
const char TEST_DEFAULT_PASSWORD[] = "Dflt#pw8";

struct CRecordedJobs {
    explicit CRecordedJobs(const std::string& programFolder) : jobs(view, TEST_DEFAULT_PASSWORD) {
        jobs.SetProgramFolder(programFolder);
    }
    CRecordedJobs(const CRecordedJobs&) = delete;
    CRecordedJobs& operator=(const CRecordedJobs&) = delete;

    CRecordingView view;
    CCryptJobs jobs;
};
