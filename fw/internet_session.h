#pragma once
// Plain HTTP GETs by URL, and the bodies they open, read in line pieces. Our own reader over
// Winsock rather than the system's internet layer, so that what a server sends is held within
// limits: the response's head within HTTP_HEAD_LIMIT, any line of it included.
#include <windows.h>

#include <memory>
#include <string>

#include "fw/http_message.h"
#include "fw/system_proxy.h"
#include "fw/tcp_stream.h"
#include "platform/system.h"

// The body of an opened URL, read ahead through a buffer of its own. A body that ends before
// its framing does (the announced length, or the last chunk) counts as a failed read.
class CInternetFile {
public:
    CInternetFile(std::unique_ptr<CTcpStream> stream, const HttpHead& head);
    ~CInternetFile() { Close(); }
    CInternetFile(const CInternetFile&) = delete;
    CInternetFile& operator=(const CInternetFile&) = delete;

    // Copies the next piece of the body into buffer: it ends after a line feed or when
    // size - 1 bytes are in, and a zero follows it. Returns the piece's length, 0 once
    // the body is exhausted, -1 when reading fails.
    int ReadString(char* buffer, unsigned size);
    void Close();

private:
    bool FillAhead();

    std::unique_ptr<CTcpStream> m_stream;
    CHttpBody m_body;
    char m_ahead[4096] = {};
    size_t m_nAhead = 0;
    size_t m_nUsed = 0;
    bool m_bEnd = false;
    bool m_bClosed = false;
};

enum OpenUrlResult {
    URL_OPENED,
    URL_NO_FILE,  // a scheme other than http
    URL_FAILED,   // no session, an address that does not parse, or the request failed
};

class CInternetSession {
public:
    // The user agent defaults to the application's name: the program file's name without
    // extension. Requests go direct or through the proxy the user's internet settings name.
    explicit CInternetSession(const std::string& agent = platform::ProgramName());
    ~CInternetSession() { Close(); }
    CInternetSession(const CInternetSession&) = delete;
    CInternetSession& operator=(const CInternetSession&) = delete;

    // Connecting, sending and each receive of the URLs opened later give up after ms milliseconds.
    void SetTimeouts(DWORD ms);
    // Always from the server: nothing is cached, and a cache on the way is asked not to answer.
    // Redirects to other http addresses are followed, a few at most; a redirect that cannot be
    // followed is opened as the page it is.
    OpenUrlResult OpenURL(const std::string& url, std::unique_ptr<CInternetFile>& file);
    void Close();

private:
    std::string Request(const HttpUrl& url, bool viaProxy) const;

    CWinsockUse m_winsock;
    std::string m_strAgent;
    DWORD m_nTimeoutMs = 60000;
    bool m_bOpen = true;
};
