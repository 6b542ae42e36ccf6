#include "fw/internet_session.h"

#include "platform/wide_win.h"

CInternetFile::CInternetFile(HINTERNET file) : m_hFile(file) {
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
    if (m_hFile == nullptr) return;
    InternetCloseHandle(m_hFile);
    m_hFile = nullptr;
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
    HINTERNET opened = InternetOpenUrlW(m_hSession, wideUrl.c_str(), nullptr, 0, flags, context);
    if (opened == nullptr) return URL_FAILED;
    file = std::make_unique<CInternetFile>(opened);
    return URL_OPENED;
}

void CInternetSession::Close() {
    if (m_hSession == nullptr) return;
    InternetCloseHandle(m_hSession);
    m_hSession = nullptr;
}
