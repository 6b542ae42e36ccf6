#pragma once
// The news text fetched over plain HTTP: the whole body, byte for byte, never from the cache.
#include <string>

enum NewsFetchOutcome {
    NEWS_FETCHED,      // the body was read to its end (it may be an error page)
    NEWS_OPEN_FAILED,  // the open failed: no network, unknown host, refused connection
    NEWS_NO_FILE,      // the open gave no file
    NEWS_READ_FAILED,  // the body broke off while it was read
};

struct NewsFetch {
    NewsFetchOutcome outcome;
    std::string text;
};

// The session is closed, and the file released, before this returns.
NewsFetch FetchNewsText(const std::string& url);
