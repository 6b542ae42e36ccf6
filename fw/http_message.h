#pragma once
// The parts of plain HTTP/1.x that a GET needs: its address, the response's head, and the
// body's framing (a length, chunks, or up to the close).
#include <cstddef>
#include <cstdint>
#include <string>

#include "fw/tcp_stream.h"

// The status line and the header lines of a response, with their line ends and the blank
// line that ends them, take at most this many bytes; so do the trailers of a chunked body.
const size_t HTTP_HEAD_LIMIT = 16 * 1024;

enum class UrlKind { Http, OtherScheme, NotAnAddress };

struct HttpUrl {
    std::string host;
    unsigned port = 80;
    std::string path = "/";  // with its query

    std::string HostField() const { return port == 80 ? host : host + ":" + std::to_string(port); }
    std::string Absolute() const { return "http://" + HostField() + path; }
};

// "http://host[:port][/path]"; a location of a redirect may also be a path on the same host.
UrlKind ParseUrl(const std::string& url, HttpUrl& parts);
bool ResolveLocation(const std::string& location, HttpUrl& url);

enum class BodyFraming { None, Length, Chunked, UntilClose };

struct HttpHead {
    int status = 0;
    BodyFraming framing = BodyFraming::UntilClose;
    bool lengthKnown = false;  // a Content-Length came
    uint64_t length = 0;
    std::string location;
};

// Reads a response's head, interim (1xx) heads skipped, all of them within HTTP_HEAD_LIMIT.
bool ReadHead(CTcpStream& stream, HttpHead& head);

// A response's body, read as its head frames it.
class CHttpBody {
public:
    CHttpBody(CTcpStream& stream, const HttpHead& head);
    // Up to size bytes of the body: 0 at its end, -1 when it breaks off or is malformed.
    int Read(char* buffer, size_t size);

private:
    bool NextChunk();

    CTcpStream& m_stream;
    BodyFraming m_framing;
    uint64_t m_nLeft;  // of the length, or of the current chunk
    bool m_bChunkOpen = false;  // a chunk came whose line end is still to be read
    bool m_bEnd = false;
};
