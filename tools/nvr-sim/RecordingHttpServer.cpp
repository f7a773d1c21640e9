/*
 * Serves HTTP connections over a stream that records what the request parser reads, and lets a
 * route handler reach that stream. The keep-alive loop builds a WireStream on its own stack for
 * the accepted socket and publishes it in a thread-local pointer; process_request then reads from
 * it and runs the handler on the same thread. That is how the static functions find their
 * connection without being given one. The pointer is set before the first request and cleared
 * before the socket is closed.
 */
#include "RecordingHttpServer.h"

#include <algorithm>
#include <arpa/inet.h>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

// Whole milliseconds, as poll takes them: 5 s and 500000 us give 5500, and a rest below 1 ms is
// cut off.
int ToMs(time_t sec, time_t usec) {
    return static_cast<int>(sec * 1000 + usec / 1000);
}

// True also for an error or hang-up on the socket, which the following recv or send then reports.
// A timeout and a failed poll both give false, and a signal starts the wait again with the full
// timeout.
bool WaitFor(socket_t sock, short events, int timeoutMs) {
    pollfd p{sock, events, 0};
    int n;
    do {
        n = ::poll(&p, 1, timeoutMs);
    } while (n < 0 && errno == EINTR);
    return n > 0;
}

void AddressText(const sockaddr_storage& address, std::string& ip, int& port) {
    char text[INET6_ADDRSTRLEN] = {};
    if (address.ss_family == AF_INET) {
        const auto& a = reinterpret_cast<const sockaddr_in&>(address);
        ::inet_ntop(AF_INET, &a.sin_addr, text, sizeof text);
        port = ntohs(a.sin_port);
    } else if (address.ss_family == AF_INET6) {
        const auto& a = reinterpret_cast<const sockaddr_in6&>(address);
        ::inet_ntop(AF_INET6, &a.sin6_addr, text, sizeof text);
        port = ntohs(a.sin6_port);
    }
    ip = text;
}

} // namespace

// A socket stream that hands the parser what it asks for and keeps a copy of every byte handed
// over. The parser reads a request's head byte by byte and then exactly its body, so the copy
// taken while a handler runs is that request and nothing of the next.
class WireStream final : public httplib::Stream {
public:
    WireStream(socket_t sock, int connection, int readTimeoutMs, int writeTimeoutMs)
        : m_sock(sock), m_connection(connection), m_readTimeoutMs(readTimeoutMs),
          m_writeTimeoutMs(writeTimeoutMs) {}

    using httplib::Stream::write;

    bool is_readable() const override { return HasBuffered() || WaitFor(m_sock, POLLIN, m_readTimeoutMs); }
    bool is_writable() const override { return WaitFor(m_sock, POLLOUT, m_writeTimeoutMs); }

    // Goes to the socket only when the buffer is used up, so a call may return fewer bytes than
    // asked for. Returns 0 when the peer has closed, -1 on a timeout or an error.
    ssize_t read(char* ptr, size_t size) override {
        if (!HasBuffered()) {
            if (!WaitFor(m_sock, POLLIN, m_readTimeoutMs))
                return -1;
            ssize_t n;
            do {
                n = ::recv(m_sock, m_buffer, sizeof m_buffer, 0);
            } while (n < 0 && errno == EINTR);
            if (n <= 0)
                return n;
            m_begin = 0;
            m_end = static_cast<size_t>(n);
        }
        const size_t n = std::min(size, m_end - m_begin);
        std::memcpy(ptr, m_buffer + m_begin, n);
        // Copied here and not after recv, because one recv may already have brought in the start
        // of the next request.
        m_wire.append(ptr, n);
        m_begin += n;
        return static_cast<ssize_t>(n);
    }

    ssize_t write(const char* ptr, size_t size) override {
        if (!is_writable())
            return -1;
        ssize_t n;
        do {
            // Without MSG_NOSIGNAL, writing to a client that has gone would raise SIGPIPE and by
            // default end the process.
            n = ::send(m_sock, ptr, size, MSG_NOSIGNAL);
        } while (n < 0 && errno == EINTR);
        return n;
    }

    void get_remote_ip_and_port(std::string& ip, int& port) const override {
        sockaddr_storage address{};
        socklen_t length = sizeof address;
        if (::getpeername(m_sock, reinterpret_cast<sockaddr*>(&address), &length) == 0)
            AddressText(address, ip, port);
    }
    void get_local_ip_and_port(std::string& ip, int& port) const override {
        sockaddr_storage address{};
        socklen_t length = sizeof address;
        if (::getsockname(m_sock, reinterpret_cast<sockaddr*>(&address), &length) == 0)
            AddressText(address, ip, port);
    }
    socket_t socket() const override { return m_sock; }

    bool HasBuffered() const { return m_begin < m_end; }

    // Splits the copy at the first blank line into head and body, then clears it so that the
    // connection's next request starts from an empty copy.
    WireRequest TakeRequest() {
        WireRequest request;
        request.connection = m_connection;
        const size_t headEnd = m_wire.find("\r\n\r\n");
        const std::string head = m_wire.substr(0, headEnd);
        if (headEnd != std::string::npos)
            request.body = m_wire.substr(headEnd + 4);
        size_t start = 0;
        // For "GET / HTTP/1.1\r\nHost: a" the first line ends at 14 and the next starts at 16;
        // that one runs to the end at 23, so start becomes 25 and the loop stops.
        while (start <= head.size()) {
            size_t end = head.find("\r\n", start);
            if (end == std::string::npos)
                end = head.size();
            std::string line = head.substr(start, end - start);
            if (start == 0)
                request.requestLine = std::move(line);
            else
                request.headers.push_back(std::move(line));
            start = end + 2;
        }
        m_wire.clear();
        return request;
    }

private:
    socket_t m_sock;
    int m_connection;
    int m_readTimeoutMs;
    int m_writeTimeoutMs;
    char m_buffer[4096];
    size_t m_begin = 0;
    size_t m_end = 0;
    std::string m_wire;
};

namespace {

thread_local WireStream* t_pStream = nullptr;

} // namespace

WireRequest RecordingHttpServer::CurrentWireRequest() {
    return t_pStream ? t_pStream->TakeRequest() : WireRequest{};
}

void RecordingHttpServer::DropCurrentConnection() {
    // Only shut down, not closed: the stream still uses the descriptor, and
    // process_and_close_socket closes it once the loop ends.
    if (t_pStream)
        ::shutdown(t_pStream->socket(), SHUT_RDWR);
}

bool RecordingHttpServer::WriteToCurrentConnection(std::string_view bytes) {
    return t_pStream && t_pStream->write(bytes.data(), bytes.size()) == static_cast<ssize_t>(bytes.size());
}

bool RecordingHttpServer::WaitForNextRequest(const WireStream& stream) const {
    // Bytes of a following request may already sit in the stream's buffer, where poll on the
    // socket cannot see them.
    if (stream.HasBuffered())
        return true;
    // Wait in short slices so that a stopping server is noticed quickly.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(keep_alive_timeout_sec_);
    while (svr_sock_ != INVALID_SOCKET && std::chrono::steady_clock::now() < deadline) {
        if (WaitFor(stream.socket(), POLLIN, 100))
            return true;
    }
    return false;
}

bool RecordingHttpServer::process_and_close_socket(socket_t sock) {
    WireStream stream(sock, ++m_nConnections, ToMs(read_timeout_sec_, read_timeout_usec_),
                      ToMs(write_timeout_sec_, write_timeout_usec_));
    t_pStream = &stream;
    bool ok = false;
    for (size_t left = keep_alive_max_count_; left > 0 && WaitForNextRequest(stream); --left) {
        bool closed = false;
        // The second argument tells the library that this is the last request the connection may
        // carry.
        ok = process_request(stream, left == 1, closed, nullptr);
        if (!ok || closed)
            break;
    }
    t_pStream = nullptr;
    ::shutdown(sock, SHUT_RDWR);
    ::close(sock);
    return ok;
}
