/*
 * Opens a TCP connection with a deadline, sends whole strings and hands out received bytes through
 * one shared buffer. ReadLine and ReadSome both consume from that buffer and call Fill only when
 * it is used up, so they can be mixed, for instance lines first and raw bytes after, without
 * losing data. A CWinsockUse must be alive and ready before a stream is opened and until it is
 * closed.
 */
#include "fw/tcp_stream.h"

#include <ws2tcpip.h>

#include <algorithm>
#include <cstring>
#include <memory>

CWinsockUse::CWinsockUse() {
    WSADATA data;
    m_bReady = WSAStartup(MAKEWORD(2, 2), &data) == 0;
}

CWinsockUse::~CWinsockUse() {
    // Only a successful WSAStartup may be paired with WSACleanup.
    if (m_bReady) WSACleanup();
}

namespace {

struct AddressListFree {
    void operator()(addrinfo* list) const { freeaddrinfo(list); }
};

// connect() with a deadline: non-blocking while it waits, blocking again afterwards.
bool ConnectWithin(SOCKET socket, const addrinfo& address, DWORD timeoutMs) {
    u_long nonBlocking = 1;
    if (ioctlsocket(socket, FIONBIO, &nonBlocking) != 0) return false;
    if (connect(socket, address.ai_addr, static_cast<int>(address.ai_addrlen)) != 0) {
        // WSAEWOULDBLOCK means the attempt is under way. select then reports success in the
        // writable set and failure in the other one; zero means the time ran out.
        if (WSAGetLastError() != WSAEWOULDBLOCK) return false;
        fd_set writable, failed;
        FD_ZERO(&writable);
        FD_ZERO(&failed);
        FD_SET(socket, &writable);
        FD_SET(socket, &failed);
        // 2500 ms becomes 2 seconds and 500000 microseconds.
        timeval wait = {static_cast<long>(timeoutMs / 1000), static_cast<long>(timeoutMs % 1000) * 1000};
        if (select(0, nullptr, &writable, &failed, &wait) != 1 || !FD_ISSET(socket, &writable)) return false;
    }
    u_long blocking = 0;
    return ioctlsocket(socket, FIONBIO, &blocking) == 0;
}

}  // namespace

// The time-out applies to each address tried, so a host with several silent addresses can take a
// multiple of it. Name resolution is not covered by it.
bool CTcpStream::Open(const std::string& host, unsigned port, DWORD timeoutMs) {
    Close();
    addrinfo hints = {};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    hints.ai_protocol = IPPROTO_TCP;
    addrinfo* found = nullptr;
    if (getaddrinfo(host.c_str(), std::to_string(port).c_str(), &hints, &found) != 0) return false;
    const std::unique_ptr<addrinfo, AddressListFree> addresses(found);
    for (const addrinfo* address = found; address != nullptr; address = address->ai_next) {
        m_socket = socket(address->ai_family, address->ai_socktype, address->ai_protocol);
        if (m_socket == INVALID_SOCKET) continue;
        const DWORD ms = timeoutMs;
        const char* option = reinterpret_cast<const char*>(&ms);
        if (ConnectWithin(m_socket, *address, timeoutMs) &&
            setsockopt(m_socket, SOL_SOCKET, SO_RCVTIMEO, option, sizeof(ms)) == 0 &&
            setsockopt(m_socket, SOL_SOCKET, SO_SNDTIMEO, option, sizeof(ms)) == 0)
            return true;
        // Drops the failed socket, which may still be non-blocking, before the next address gets a
        // new one.
        Close();
    }
    return false;
}

bool CTcpStream::SendAll(const std::string& bytes) {
    for (size_t sent = 0; sent < bytes.size();) {
        // send may accept only part of the data, so the loop goes on from what was taken. After a
        // failure, part may already have gone out.
        const int now = send(m_socket, bytes.data() + sent, static_cast<int>(bytes.size() - sent), 0);
        if (now <= 0) return false;
        sent += static_cast<size_t>(now);
    }
    return true;
}

// Overwrites the buffer, so it may be called only once m_nUsed has reached m_nFilled.
bool CTcpStream::Fill() {
    if (m_socket == INVALID_SOCKET || m_bClosedByPeer) return false;
    const int received = recv(m_socket, m_buffer, sizeof(m_buffer), 0);
    if (received <= 0) {
        // Remembers an orderly close, so ReadSome keeps answering 0 rather than -1.
        m_bClosedByPeer = received == 0;
        return false;
    }
    m_nUsed = 0;
    m_nFilled = static_cast<size_t>(received);
    return true;
}

bool CTcpStream::ReadLine(std::string& line, size_t limit) {
    line.clear();
    for (;;) {
        if (m_nUsed == m_nFilled && !Fill()) return false;
        const char* start = m_buffer + m_nUsed;
        const size_t available = m_nFilled - m_nUsed;
        const void* feed = std::memchr(start, '\n', available);
        const size_t take = feed != nullptr ? static_cast<size_t>(static_cast<const char*>(feed) - start) + 1 : available;
        // The line feed counts towards the limit: with 6 bytes held and a limit of 10, another 5
        // are refused and stay in the buffer.
        if (line.size() + take > limit) return false;
        line.append(start, take);
        m_nUsed += take;
        if (feed != nullptr) return true;
    }
}

int CTcpStream::ReadSome(char* buffer, size_t size) {
    if (m_nUsed == m_nFilled && !Fill()) return m_bClosedByPeer ? 0 : -1;
    const size_t take = std::min(size, m_nFilled - m_nUsed);
    std::memcpy(buffer, m_buffer + m_nUsed, take);
    m_nUsed += take;
    return static_cast<int>(take);
}

void CTcpStream::Close() {
    if (m_socket != INVALID_SOCKET) closesocket(m_socket);
    m_socket = INVALID_SOCKET;
    m_nUsed = m_nFilled = 0;
    m_bClosedByPeer = false;
}
