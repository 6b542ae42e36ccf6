/*
 * Fetches URLs with one GET per connection and turns the final response into a file that owns its
 * stream. OpenURL picks the route, sends the request and reads the head, repeating this for
 * redirects; body bytes are read only when ReadString asks for them. Closing a session refuses
 * later opens but leaves files already opened alone.
 */
#include "fw/internet_session.h"

#include <utility>

namespace {

const int MAX_REDIRECTS = 5;

bool IsRedirect(int status) {
    return status == 301 || status == 302 || status == 303 || status == 307 || status == 308;
}

}  // namespace

// m_body keeps a reference to the stream, so m_stream must stay declared before it: members are
// initialized in declaration order.
CInternetFile::CInternetFile(std::unique_ptr<CTcpStream> stream, const HttpHead& head)
    : m_stream(std::move(stream)), m_body(*m_stream, head) {}

int CInternetFile::ReadString(char* buffer, unsigned size) {
    if (size == 0) return 0;
    unsigned length = 0;
    // One byte is kept for the zero. With size 8, the body "ab\ncd" comes as 3 bytes, then 2, then
    // 0.
    while (length + 1 < size) {
        if (m_nUsed == m_nAhead) {
            if (m_bEnd) break;
            // The piece begun gets no terminating zero here, so callers must check for -1 before
            // using buffer.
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
    // Closing stops further reads only; bytes already held in m_ahead are still handed out.
    if (m_bClosed) return false;
    const int read = m_body.Read(m_ahead, sizeof(m_ahead));
    if (read < 0) return false;
    m_nAhead = static_cast<size_t>(read);
    m_nUsed = 0;
    m_bEnd = read == 0;
    return true;
}

void CInternetFile::Close() {
    m_stream->Close();
    m_bClosed = true;
}

CInternetSession::CInternetSession(const std::string& agent) {
    // A line break in the agent would end its header.
    for (char c : agent)
        if (static_cast<unsigned char>(c) >= 0x20 && c != 0x7F) m_strAgent += c;
}

std::string CInternetSession::Request(const HttpUrl& url, bool viaProxy) const {
    // A proxy needs the absolute address to know the server; the server itself gets only the path.
    return "GET " + (viaProxy ? url.Absolute() : url.path) + " HTTP/1.1\r\nHost: " + url.HostField() +
           "\r\nUser-Agent: " + m_strAgent +
           "\r\nAccept: */*\r\nCache-Control: no-cache\r\nPragma: no-cache\r\nConnection: close\r\n\r\n";
}

OpenUrlResult CInternetSession::OpenURL(const std::string& url, std::unique_ptr<CInternetFile>& file) {
    file.reset();
    if (!m_bOpen || !m_winsock.Ready()) return URL_FAILED;
    HttpUrl target;
    const UrlKind kind = ParseUrl(url, target);
    if (kind == UrlKind::NotAnAddress) return URL_FAILED;
    if (kind == UrlKind::OtherScheme) return URL_NO_FILE;
    const ProxySettings proxy = ReadSystemProxySettings();
    for (int redirects = 0;; ++redirects) {
        std::string proxyHost;
        unsigned proxyPort = 0;
        // Asked again on each round, because a redirect may have changed the host.
        const bool viaProxy = ProxyFor(proxy, target.host, proxyHost, proxyPort);
        auto stream = std::make_unique<CTcpStream>();
        HttpHead head;
        if (!stream->Open(viaProxy ? proxyHost : target.host, viaProxy ? proxyPort : target.port, m_nTimeoutMs) ||
            !stream->SendAll(Request(target, viaProxy)) || !ReadHead(*stream, head))
            return URL_FAILED;
        // The count is tested before ResolveLocation rewrites target. Five redirects make at most
        // six requests; a sixth redirect is opened as a page. Continuing destroys this round's
        // stream.
        if (IsRedirect(head.status) && redirects < MAX_REDIRECTS && ResolveLocation(head.location, target)) continue;
        file = std::make_unique<CInternetFile>(std::move(stream), head);
        return URL_OPENED;
    }
}

void CInternetSession::SetTimeouts(DWORD ms) { m_nTimeoutMs = ms; }

void CInternetSession::Close() { m_bOpen = false; }
