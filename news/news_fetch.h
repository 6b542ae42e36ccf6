#pragma once
// The news text fetched over plain HTTP: the whole body, byte for byte, never from the cache.
#include <cstddef>
#include <string>

enum NewsFetchOutcome {
    NEWS_FETCHED,      // the body was read to its end (it may be an error page)
    NEWS_OPEN_FAILED,  // the open failed: no network, unknown host, refused connection, no answer
                       // in time, a response whose head is malformed or longer than its limit
    NEWS_NO_FILE,      // the open gave no file
    NEWS_READ_FAILED,  // the body broke off while it was read
};

struct NewsFetch {
    NewsFetchOutcome outcome;
    std::string text;
};

// A notice is a few lines: a longer body is not a notice, and counts as a failed read.
const size_t NEWS_BODY_LIMIT = 64 * 1024;

// Connect, send and each receive time out after 10 s. The session is closed, and the
// file released, before this returns.
NewsFetch FetchNewsText(const std::string& url);
