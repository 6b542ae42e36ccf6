#pragma once
// Temporary files of one job: every one is removed when the job returns, whichever way it
// returns. The engine removes its own.
#include <string>
#include <vector>

class CTempFiles {
public:
    CTempFiles() = default;
    ~CTempFiles();
    CTempFiles(const CTempFiles&) = delete;
    CTempFiles& operator=(const CTempFiles&) = delete;

    // Returns path, so a job can name its temporary file where it registers it.
    std::string Add(const std::string& path);

private:
    std::vector<std::string> m_paths;
};

// Removes path when it exists; true when it is gone afterwards.
bool RemoveIfExists(const std::string& path);
