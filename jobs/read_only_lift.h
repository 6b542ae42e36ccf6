#pragma once
// A file's read-only bit cleared for a step that rewrites the file, and set again when the
// step fails: a failed step leaves the file as it was, a finished one leaves it writable.
#include <string>
#include <utility>

#include "platform/fs.h"

class CReadOnlyLift {
public:
    CReadOnlyLift(std::string path, bool wasReadOnly)
        : m_path(std::move(path)), m_setBack(wasReadOnly), m_lifted(!wasReadOnly || platform::ClearReadOnly(m_path)) {}
    ~CReadOnlyLift() {
        if (m_setBack) platform::SetReadOnly(m_path);
    }
    CReadOnlyLift(const CReadOnlyLift&) = delete;
    CReadOnlyLift& operator=(const CReadOnlyLift&) = delete;

    // Whether the file is writable by its bit now: a step must not rewrite it otherwise.
    bool Lifted() const { return m_lifted; }
    // The step is done: the bit stays cleared.
    void KeepCleared() { m_setBack = false; }

private:
    std::string m_path;
    bool m_setBack;
    bool m_lifted;
};
