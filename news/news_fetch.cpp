/*
 * Opens the address, appends the body piece by piece and returns the outcome with it; text is left
 * filled only when the body was read to its end within the limit.
 */
#include "news/news_fetch.h"

#include <memory>

#include "fw/internet_session.h"

namespace {

const unsigned NEWS_LINE_BUFFER = 1024;
const DWORD NEWS_TIMEOUT_MS = 10000;

}  // namespace

NewsFetch FetchNewsText(const std::string& url) {
    NewsFetch fetch{NEWS_FETCHED, std::string()};
    CInternetSession session;
    session.SetTimeouts(NEWS_TIMEOUT_MS);
    // Declared after the session, so the early returns, too, destroy it before the session.
    std::unique_ptr<CInternetFile> file;
    const OpenUrlResult opened = session.OpenURL(url, file);
    if (opened == URL_FAILED) {
        fetch.outcome = NEWS_OPEN_FAILED;
        return fetch;
    }
    if (opened == URL_NO_FILE) {
        fetch.outcome = NEWS_NO_FILE;
        return fetch;
    }
    char buffer[NEWS_LINE_BUFFER];
    for (;;) {
        const int length = file->ReadString(buffer, sizeof(buffer));
        // Below zero is a broken read and zero the end of the body; the part read before a break
        // is dropped.
        if (length < 0) {
            fetch.outcome = NEWS_READ_FAILED;
            fetch.text.clear();
            break;
        }
        if (length == 0) break;
        fetch.text.append(buffer, static_cast<size_t>(length));
        if (fetch.text.size() > NEWS_BODY_LIMIT) {
            fetch.outcome = NEWS_READ_FAILED;
            fetch.text.clear();
            break;
        }
    }
    // The file goes before its session.
    file.reset();
    session.Close();
    return fetch;
}
