#pragma once
// Paths handed to the open window by later starts of the program (Explorer starts one
// process for each selected item), lined up as batches. A start joins the batch that waits
// with the same mode, the one whose questions are being asked included, so a selection of
// many items is one batch with one password question; once a batch runs, new starts wait
// for the next.
#include <deque>
#include <optional>
#include <string>
#include <vector>

#include "jobs/crypt_jobs.h"

struct QueuedBatch {
    std::optional<WalkMode> mode;  // none: the user is asked which
    std::vector<std::string> paths;
};

class CBatchQueue {
public:
    // A start's paths: they join the last waiting batch of the same mode, else line up after it.
    void Add(std::optional<WalkMode> mode, const std::vector<std::string>& paths);
    bool Empty() const { return m_batches.empty(); }
    // The batch whose questions come next; later starts may still join it. Null when none waits.
    QueuedBatch* Front() { return m_batches.empty() ? nullptr : &m_batches.front(); }
    // The front batch leaves the line: it starts now, or the user said no to it.
    QueuedBatch TakeFront();

private:
    std::deque<QueuedBatch> m_batches;
};

// What a start hands over: the mode, then each path, as one block of bytes (and back).
std::string PackStart(std::optional<WalkMode> mode, const std::vector<std::string>& paths);
bool UnpackStart(const std::string& packed, std::optional<WalkMode>& mode, std::vector<std::string>& paths);
