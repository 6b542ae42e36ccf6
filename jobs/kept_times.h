#pragma once
// A file's creation, last-access and last-write times, read when the object is made and
// written back when the step that changed the file is done.
#include <string>
#include <utility>

#include "platform/fs.h"

class CKeptTimes {
public:
    explicit CKeptTimes(std::string path) : m_path(std::move(path)), m_times(platform::ReadFileTimes(m_path)) {}
    // Times already read (by an open of the file's own).
    CKeptTimes(std::string path, const platform::FileTimes& times) : m_path(std::move(path)), m_times(times) {}

    const platform::FileTimes& Times() const { return m_times; }
    // Times that could not be read leave the file with whatever the step gave it.
    void Restore() const {
        if (m_times.valid) platform::WriteFileTimes(m_path, m_times);
    }

private:
    std::string m_path;
    platform::FileTimes m_times;
};
