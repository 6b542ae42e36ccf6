/*
 * Parses addresses and response heads, then delivers a body as its framing dictates. ReadHead has
 * to run first: it leaves the stream just past the blank line, where CHttpBody takes over. The
 * framing it settles on tells the body reader whether to count down a length, walk through chunks
 * or read until the connection closes. Line reads carry a byte limit, and numbers are limited in
 * digits before they are accumulated.
 */
#include "fw/http_message.h"

#include <algorithm>
#include <cctype>

namespace {

// Long enough for any chunk size with extensions a server sends.
const size_t CHUNK_LINE_LIMIT = 1024;

std::string Lower(std::string text) {
    for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return text;
}

std::string Trimmed(const std::string& text) {
    const size_t first = text.find_first_not_of(" \t\r\n");
    if (first == std::string::npos) return std::string();
    return text.substr(first, text.find_last_not_of(" \t\r\n") - first + 1);
}

bool ParseDecimal(const std::string& text, uint64_t& value) {
    // Nineteen digits reach at most 9999999999999999999, which still fits 64 bits, so the loop
    // needs no overflow check.
    if (text.empty() || text.size() > 19) return false;
    value = 0;
    for (char c : text) {
        if (c < '0' || c > '9') return false;
        value = value * 10 + static_cast<uint64_t>(c - '0');
    }
    return true;
}

bool ParseHostAndPort(const std::string& authority, HttpUrl& parts) {
    // Without a colon, substr takes the whole text as the host and port 80 stands. "host:8080"
    // gives 8080, while "host:" fails on its empty number.
    const size_t colon = authority.rfind(':');
    parts.host = authority.substr(0, colon);
    parts.port = 80;
    if (colon != std::string::npos) {
        uint64_t port = 0;
        if (!ParseDecimal(authority.substr(colon + 1), port) || port == 0 || port > 65535) return false;
        parts.port = static_cast<unsigned>(port);
    }
    return !parts.host.empty() && parts.host.find_first_of(" \t\r\n@") == std::string::npos;
}

// Every other line of a head: a header of a name, a colon and a value.
bool TakeHeader(const std::string& line, HttpHead& head) {
    const size_t colon = line.find(':');
    if (colon == std::string::npos || colon == 0) return false;
    const std::string name = Lower(line.substr(0, colon));
    const std::string value = Trimmed(line.substr(colon + 1));
    if (name == "transfer-encoding") {
        const std::string codings = Lower(value);
        // Only the last coding matters for framing: "gzip, chunked" is read in chunks, and
        // anything not ending so runs to the close.
        const bool chunkedLast = codings.size() >= 7 && codings.compare(codings.size() - 7, 7, "chunked") == 0;
        head.framing = chunkedLast ? BodyFraming::Chunked : BodyFraming::UntilClose;
    } else if (name == "content-length") {
        uint64_t length = 0;
        // A repeated Content-Length is accepted only when it gives the same number, since two
        // different lengths leave the body's end undecided.
        if (!ParseDecimal(value, length) || (head.lengthKnown && length != head.length)) return false;
        head.lengthKnown = true;
        head.length = length;
    } else if (name == "location") {
        head.location = value;
    }
    return true;
}

bool ParseStatusLine(const std::string& line, int& status) {
    // "HTTP/1.x NNN reason"
    if (line.size() < 12 || line.compare(0, 7, "HTTP/1.") != 0 || line[8] != ' ') return false;
    uint64_t code = 0;
    // In "HTTP/1.1 200 OK" the code sits at indexes 9 to 11. What follows must be a space or a
    // line end, so "2000" is refused.
    if (!ParseDecimal(line.substr(9, 3), code) || (line.size() > 12 && line[12] != ' ' && line[12] != '\r' &&
                                                   line[12] != '\n'))
        return false;
    status = static_cast<int>(code);
    return status >= 100 && status <= 999;
}

bool IsBlank(const std::string& line) { return line == "\r\n" || line == "\n"; }

}  // namespace

// The host and port may already be written to parts when a later check fails, so the caller should
// use them only on UrlKind::Http.
UrlKind ParseUrl(const std::string& url, HttpUrl& parts) {
    const size_t mark = url.find("://");
    if (mark == std::string::npos || mark == 0) return UrlKind::NotAnAddress;
    for (size_t i = 0; i < mark; ++i)
        if (!std::isalnum(static_cast<unsigned char>(url[i])) && url[i] != '+' && url[i] != '-' && url[i] != '.')
            return UrlKind::NotAnAddress;
    if (Lower(url.substr(0, mark)) != "http") return UrlKind::OtherScheme;
    const size_t start = mark + 3;
    const size_t slash = url.find_first_of("/?#", start);
    if (!ParseHostAndPort(url.substr(start, slash - start), parts)) return UrlKind::NotAnAddress;
    std::string path = slash == std::string::npos ? std::string("/") : url.substr(slash);
    path = path.substr(0, path.find('#'));
    if (path.empty() || path[0] != '/') path = "/" + path;
    // White space would split the request line this path is put into.
    if (path.find_first_of(" \t\r\n") != std::string::npos) return UrlKind::NotAnAddress;
    parts.path = path;
    return UrlKind::Http;
}

bool ResolveLocation(const std::string& location, HttpUrl& url) {
    // A location starting with "//" names another host, so it is not taken as a path; ParseUrl
    // then refuses it for lack of a scheme.
    if (!location.empty() && location[0] == '/' && (location.size() < 2 || location[1] != '/')) {
        if (location.find_first_of(" \t\r\n") != std::string::npos) return false;
        url.path = location.substr(0, location.find('#'));
        return true;
    }
    // Parsing into a separate object leaves url unchanged on failure.
    HttpUrl next;
    if (ParseUrl(location, next) != UrlKind::Http) return false;
    url = next;
    return true;
}

bool ReadHead(CTcpStream& stream, HttpHead& head) {
    // One budget covers interim heads and the final one together, so a run of 1xx responses cannot
    // extend it.
    size_t left = HTTP_HEAD_LIMIT;
    std::string line;
    for (;;) {
        // Starting afresh keeps an interim head's headers out of the final one.
        head = HttpHead();
        if (!stream.ReadLine(line, left) || !ParseStatusLine(line, head.status)) return false;
        left -= line.size();
        for (;;) {
            if (!stream.ReadLine(line, left)) return false;
            left -= line.size();
            if (IsBlank(line)) break;
            // A folded line goes on the header before it; none of the headers read here folds.
            if (line[0] == ' ' || line[0] == '\t') continue;
            if (!TakeHeader(line, head)) return false;
        }
        if (head.status >= 200) break;
    }
    // 204 and 304 have no body whatever their headers say. Otherwise chunked framing wins over a
    // Content-Length, and a known length replaces reading to the close, even beside another
    // transfer coding.
    if (head.status == 204 || head.status == 304) head.framing = BodyFraming::None;
    else if (head.framing != BodyFraming::Chunked && head.lengthKnown) head.framing = BodyFraming::Length;
    return true;
}

// Chunked bodies start with nothing left, which makes the first Read fetch a size line.
CHttpBody::CHttpBody(CTcpStream& stream, const HttpHead& head)
    : m_stream(stream), m_framing(head.framing), m_nLeft(head.framing == BodyFraming::Length ? head.length : 0) {
    m_bEnd = m_framing == BodyFraming::None;
}

int CHttpBody::Read(char* buffer, size_t size) {
    if (size == 0) return 0;
    if (m_framing == BodyFraming::UntilClose) return m_stream.ReadSome(buffer, size);
    // NextChunk either leaves bytes to read or sets the end, so this loop settles after one step.
    // A length of zero ends the body without touching the stream.
    while (!m_bEnd && m_nLeft == 0) {
        if (m_framing != BodyFraming::Chunked) {
            m_bEnd = true;
        } else if (!NextChunk()) {
            return -1;
        }
    }
    if (m_bEnd) return 0;
    // With 5 bytes left and a 4096-byte buffer only 5 are requested, so the chunk's line end stays
    // in the stream for NextChunk.
    const int read = m_stream.ReadSome(buffer, static_cast<size_t>(std::min<uint64_t>(size, m_nLeft)));
    // A connection that closes before the framing says the body ends has broken it off.
    if (read <= 0) return -1;
    m_nLeft -= static_cast<uint64_t>(read);
    return read;
}

// Past the end of the chunk before (its line end), the size line of the next; after the
// last, the trailers up to their blank line.
bool CHttpBody::NextChunk() {
    std::string line;
    // False only before the first chunk, which has no preceding line end to consume.
    if (m_bChunkOpen) {
        if (!m_stream.ReadLine(line, CHUNK_LINE_LIMIT) || !IsBlank(line)) return false;
    }
    if (!m_stream.ReadLine(line, CHUNK_LINE_LIMIT)) return false;
    const std::string size = Trimmed(line.substr(0, line.find(';')));
    // Fifteen hex digits are 60 bits, so the sum below cannot overflow. "1A;x=y" is cut to "1A",
    // giving 1 * 16 + 10 = 26.
    if (size.empty() || size.size() > 15) return false;
    uint64_t length = 0;
    for (char c : size) {
        if (!std::isxdigit(static_cast<unsigned char>(c))) return false;
        length = length * 16 + static_cast<uint64_t>(std::isdigit(static_cast<unsigned char>(c)) ? c - '0'
                                                                                                 : std::tolower(c) - 'a' + 10);
    }
    m_bChunkOpen = true;
    m_nLeft = length;
    if (length > 0) return true;
    // The trailers share one budget and are discarded; the end is marked only after their blank
    // line has arrived.
    for (size_t left = HTTP_HEAD_LIMIT;;) {
        if (!m_stream.ReadLine(line, left)) return false;
        left -= line.size();
        if (IsBlank(line)) break;
    }
    m_bEnd = true;
    return true;
}
