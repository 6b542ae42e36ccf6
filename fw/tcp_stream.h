#pragma once
// A TCP connection over Winsock, read through a buffer of its own: lines with a cap on their
// length, and raw bytes. Every wait on the other side (connect, send, each receive) gives up
// after the time-out it was opened with.
#include <winsock2.h>
#include <windows.h>

#include <cstddef>
#include <string>

// Winsock for as long as the object lives.
class CWinsockUse {
public:
    CWinsockUse();
    ~CWinsockUse();
    CWinsockUse(const CWinsockUse&) = delete;
    CWinsockUse& operator=(const CWinsockUse&) = delete;

    bool Ready() const { return m_bReady; }

private:
    bool m_bReady = false;
};

class CTcpStream {
public:
    CTcpStream() = default;
    ~CTcpStream() { Close(); }
    CTcpStream(const CTcpStream&) = delete;
    CTcpStream& operator=(const CTcpStream&) = delete;

    // Resolves host and connects to the first of its addresses that answers.
    bool Open(const std::string& host, unsigned port, DWORD timeoutMs);
    bool SendAll(const std::string& bytes);
    // One line through its line feed, which is kept. False when the connection fails or ends
    // first, or when no line feed comes within limit bytes: nothing more than limit is held.
    bool ReadLine(std::string& line, size_t limit);
    // Up to size bytes: what is buffered, else what one receive brings. 0 once the other side
    // has closed, -1 when receiving fails or times out.
    int ReadSome(char* buffer, size_t size);
    void Close();

private:
    bool Fill();

    SOCKET m_socket = INVALID_SOCKET;
    char m_buffer[4096] = {};
    size_t m_nUsed = 0;
    size_t m_nFilled = 0;
    bool m_bClosedByPeer = false;
};
