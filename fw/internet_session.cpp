#include "fw/internet_session.h"

#include <string>

#include "platform/wide_win.h"

CInternetFile::CInternetFile(HINTERNET file, HINTERNET connection) : m_hFile(file), m_hConnection(connection) {
    DWORD size = sizeof(m_nAnnounced);
    m_bLengthKnown = HttpQueryInfoW(m_hFile, HTTP_QUERY_CONTENT_LENGTH | HTTP_QUERY_FLAG_NUMBER, &m_nAnnounced, &size,
                                    nullptr) != FALSE;
}

int CInternetFile::ReadString(char* buffer, unsigned size) {
    if (size == 0) return 0;
    unsigned length = 0;
    while (length + 1 < size) {
        if (m_nUsed == m_nAhead) {
            if (m_bEnd) break;
            if (!FillAhead()) return -1;
            continue;
        }
        const char c = m_ahead[m_nUsed++];
        buffer[length++] = c;
        if (c == '\n') break;
    }
    buffer[length] = '\0';
    return static_cast<int>(length);
}

bool CInternetFile::FillAhead() {
    if (m_hFile == nullptr) return false;
    DWORD read = 0;
    if (!InternetReadFile(m_hFile, m_ahead, sizeof(m_ahead), &read)) return false;
    // A connection that drops mid-body reads as a plain end; only the announced length tells.
    if (read == 0 && m_bLengthKnown && m_nReceived < m_nAnnounced) return false;
    m_nReceived += read;
    m_nAhead = read;
    m_nUsed = 0;
    m_bEnd = read == 0;
    return true;
}

void CInternetFile::Close() {
    if (m_hFile != nullptr) InternetCloseHandle(m_hFile);
    if (m_hConnection != nullptr) InternetCloseHandle(m_hConnection);
    m_hFile = nullptr;
    m_hConnection = nullptr;
}

CInternetSession::CInternetSession(const std::string& agent, DWORD accessType)
    : m_hSession(InternetOpenW(platform::ToWide(agent).c_str(), accessType, nullptr, nullptr, 0)) {}

OpenUrlResult CInternetSession::OpenURL(const std::string& url, DWORD_PTR context, DWORD flags,
                                        std::unique_ptr<CInternetFile>& file) {
    file.reset();
    if (m_hSession == nullptr) return URL_FAILED;
    URL_COMPONENTSW parts = {};
    parts.dwStructSize = sizeof(parts);
    parts.dwSchemeLength = 1;
    parts.dwHostNameLength = 1;
    const std::wstring wideUrl = platform::ToWide(url);
    if (!InternetCrackUrlW(wideUrl.c_str(), 0, 0, &parts)) return URL_FAILED;
    if (parts.nScheme != INTERNET_SCHEME_HTTP && parts.nScheme != INTERNET_SCHEME_HTTPS &&
        parts.nScheme != INTERNET_SCHEME_FTP) {
        return URL_NO_FILE;
    }
    if (parts.nScheme == INTERNET_SCHEME_FTP) {
        HINTERNET opened = InternetOpenUrlW(m_hSession, wideUrl.c_str(), nullptr, 0, flags, context);
        if (opened == nullptr) return URL_FAILED;
        file = std::make_unique<CInternetFile>(opened);
        return URL_OPENED;
    }
    // HTTP goes by connection and request, so the time-outs are on the request before it is sent.
    wchar_t host[INTERNET_MAX_HOST_NAME_LENGTH + 1] = {};
    wchar_t path[INTERNET_MAX_URL_LENGTH + 1] = {};
    URL_COMPONENTSW wide = {};
    wide.dwStructSize = sizeof(wide);
    wide.lpszHostName = host;
    wide.dwHostNameLength = INTERNET_MAX_HOST_NAME_LENGTH + 1;
    wide.lpszUrlPath = path;
    wide.dwUrlPathLength = INTERNET_MAX_URL_LENGTH + 1;
    wchar_t extra[INTERNET_MAX_URL_LENGTH + 1] = {};
    wide.lpszExtraInfo = extra;
    wide.dwExtraInfoLength = INTERNET_MAX_URL_LENGTH + 1;
    if (!InternetCrackUrlW(wideUrl.c_str(), 0, 0, &wide)) return URL_FAILED;
    HINTERNET connection = nullptr;
    HINTERNET request = OpenHttpRequest(wide, context, flags, connection);
    if (request == nullptr) return URL_FAILED;
    file = std::make_unique<CInternetFile>(request, connection);
    return URL_OPENED;
}

HINTERNET CInternetSession::OpenHttpRequest(const URL_COMPONENTSW& parts, DWORD_PTR context, DWORD flags,
                                            HINTERNET& connection) {
    connection = InternetConnectW(m_hSession, parts.lpszHostName, parts.nPort, nullptr, nullptr, INTERNET_SERVICE_HTTP,
                                  0, context);
    if (connection == nullptr) return nullptr;
    const DWORD secure = parts.nScheme == INTERNET_SCHEME_HTTPS ? INTERNET_FLAG_SECURE : 0;
    std::wstring path = parts.dwUrlPathLength > 0 ? std::wstring(parts.lpszUrlPath) : std::wstring(L"/");
    path += parts.lpszExtraInfo;
    HINTERNET request =
        HttpOpenRequestW(connection, L"GET", path.c_str(), nullptr, nullptr, nullptr, flags | secure, context);
    if (request != nullptr && m_nTimeoutMs != 0) {
        DWORD ms = m_nTimeoutMs;
        for (DWORD option :
             {INTERNET_OPTION_CONNECT_TIMEOUT, INTERNET_OPTION_SEND_TIMEOUT, INTERNET_OPTION_RECEIVE_TIMEOUT})
            InternetSetOptionW(request, option, &ms, sizeof(ms));
    }
    if (request != nullptr && HttpSendRequestW(request, nullptr, 0, nullptr, 0)) return request;
    if (request != nullptr) InternetCloseHandle(request);
    InternetCloseHandle(connection);
    connection = nullptr;
    return nullptr;
}

void CInternetSession::SetTimeouts(DWORD ms) { m_nTimeoutMs = ms; }

void CInternetSession::Close() {
    if (m_hSession == nullptr) return;
    InternetCloseHandle(m_hSession);
    m_hSession = nullptr;
}
