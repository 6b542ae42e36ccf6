#pragma once
// What the batch thread has for the window, in the order it was made: lines, list extents,
// status texts and the bar's steps. The batch thread never waits on the window to hand it
// over; the window's thread takes everything queued at once.
#include <mutex>
#include <string>
#include <vector>

#include "jobs/job_view.h"

struct ViewUpdate {
    enum Kind { ADD_LINE, CLEAR_LIST, SET_EXTENT, STATUS_TEXT, BAR_RANGE, FILE_DONE, FILE_BYTES };
    Kind kind;
    ListId list = LIST_SUCCESS;  // ADD_LINE, CLEAR_LIST, SET_EXTENT
    int value = 0;               // SET_EXTENT: pixels; BAR_RANGE: files; FILE_DONE: files done; FILE_BYTES: thousandths
    std::string text;            // ADD_LINE, STATUS_TEXT
};

class CViewQueue {
public:
    void Push(ViewUpdate update);
    // The oldest `most` updates; more is set when some are left.
    std::vector<ViewUpdate> Take(size_t most, bool& more);

private:
    std::mutex m_lock;
    std::vector<ViewUpdate> m_updates;
};
