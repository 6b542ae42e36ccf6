#pragma once
// A WinINet session, and the files it opens by URL, read in line pieces.
#include <windows.h>
#include <wininet.h>

#include <memory>
#include <string>

#include "platform/system.h"

// The body of an opened URL, read ahead through a buffer of its own. A body that ends
// before the length its HTTP response announced counts as a failed read.
class CInternetFile {
public:
    // connection: the HTTP connection the file was requested on, closed after it; or none.
    explicit CInternetFile(HINTERNET file, HINTERNET connection = nullptr);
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

    HINTERNET m_hFile;
    HINTERNET m_hConnection;
    char m_ahead[4096] = {};
    DWORD m_nAhead = 0;
    DWORD m_nUsed = 0;
    bool m_bEnd = false;
    bool m_bLengthKnown = false;
    DWORD m_nAnnounced = 0;
    DWORD m_nReceived = 0;
};

enum OpenUrlResult {
    URL_OPENED,
    URL_NO_FILE,  // a scheme the session does not open
    URL_FAILED,   // no session, an address that does not parse, or the open failed
};

class CInternetSession {
public:
    // The user agent defaults to the application's name: the program file's name without extension.
    // Access is the system's preconfigured one: direct or through its proxy.
    explicit CInternetSession(const std::string& agent = platform::ProgramName(),
                              DWORD accessType = INTERNET_OPEN_TYPE_PRECONFIG);
    ~CInternetSession() { Close(); }
    CInternetSession(const CInternetSession&) = delete;
    CInternetSession& operator=(const CInternetSession&) = delete;

    // Connecting, sending and each receive of the URLs opened later give up after ms milliseconds.
    void SetTimeouts(DWORD ms);
    OpenUrlResult OpenURL(const std::string& url, DWORD_PTR context, DWORD flags,
                          std::unique_ptr<CInternetFile>& file);
    void Close();

private:
    HINTERNET OpenHttpRequest(const URL_COMPONENTSW& parts, DWORD_PTR context, DWORD flags, HINTERNET& connection);

    HINTERNET m_hSession;
    DWORD m_nTimeoutMs = 0;
};
