#include "discovery/MulticastSocket.h"

#include <algorithm>
#include <arpa/inet.h>
#include <array>
#include <cerrno>
#include <cstring>
#include <ctime>
#include <sys/socket.h>
#include <sys/uio.h>
#include <unistd.h>

CMulticastSocket::~CMulticastSocket() {
    Close();
}

bool CMulticastSocket::Open(uint16_t localPort, int receiveBuffer) {
    Close();
    m_fd = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, IPPROTO_UDP);
    if (m_fd < 0)
        return false;
    const int one = 1;
    if (::setsockopt(m_fd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one) != 0) {
        Close();
        return false;
    }
    // Several adapters join on one socket: the interface a reply came in on is only known from
    // IP_PKTINFO, and its time in a busy burst only from the kernel's stamp, not from when the
    // worker got round to reading it. Without them a datagram is still received.
    ::setsockopt(m_fd, IPPROTO_IP, IP_PKTINFO, &one, sizeof one);
    ::setsockopt(m_fd, SOL_SOCKET, SO_TIMESTAMPNS, &one, sizeof one);
    if (receiveBuffer > 0) {
        // A larger buffer than the system default keeps a burst of replies from being dropped;
        // SO_RCVBUFFORCE lifts the rmem_max cap where the process may do so.
        if (::setsockopt(m_fd, SOL_SOCKET, SO_RCVBUFFORCE, &receiveBuffer, sizeof receiveBuffer) != 0)
            ::setsockopt(m_fd, SOL_SOCKET, SO_RCVBUF, &receiveBuffer, sizeof receiveBuffer);
    }
    sockaddr_in local{};
    local.sin_family = AF_INET;
    local.sin_addr.s_addr = htonl(INADDR_ANY);
    local.sin_port = htons(localPort);
    if (::bind(m_fd, reinterpret_cast<const sockaddr*>(&local), sizeof local) != 0) {
        Close();
        return false;
    }
    return true;
}

bool CMulticastSocket::JoinOn(const std::string& group, const std::string& adapterAddress) {
    if (m_fd < 0)
        return false;
    in_addr iface{};
    in_addr grp{};
    if (::inet_pton(AF_INET, adapterAddress.c_str(), &iface) != 1 ||
        ::inet_pton(AF_INET, group.c_str(), &grp) != 1)
        return false;
    const unsigned char loop = 0;
    const int ttl = 1;
    ip_mreq membership{};
    membership.imr_multiaddr = grp;
    membership.imr_interface = iface;
    if (::setsockopt(m_fd, IPPROTO_IP, IP_MULTICAST_LOOP, &loop, sizeof loop) != 0 ||
        ::setsockopt(m_fd, IPPROTO_IP, IP_MULTICAST_TTL, &ttl, sizeof ttl) != 0 ||
        ::setsockopt(m_fd, IPPROTO_IP, IP_MULTICAST_IF, &iface, sizeof iface) != 0)
        return false;
    // Joining twice on the same interface (two workers, one socket each, are fine; one socket
    // joining again is not) reports EADDRINUSE; the membership is then already in place.
    if (::setsockopt(m_fd, IPPROTO_IP, IP_ADD_MEMBERSHIP, &membership, sizeof membership) != 0 &&
        errno != EADDRINUSE)
        return false;
    return true;
}

bool CMulticastSocket::SetInterface(const std::string& adapterAddress) {
    in_addr iface{};
    if (m_fd < 0 || ::inet_pton(AF_INET, adapterAddress.c_str(), &iface) != 1)
        return false;
    return ::setsockopt(m_fd, IPPROTO_IP, IP_MULTICAST_IF, &iface, sizeof iface) == 0;
}

long CMulticastSocket::SendTo(const std::string& group, uint16_t port, std::span<const uint8_t> bytes) {
    if (m_fd < 0)
        return -1;
    sockaddr_in dest{};
    dest.sin_family = AF_INET;
    dest.sin_port = htons(port);
    if (::inet_pton(AF_INET, group.c_str(), &dest.sin_addr) != 1)
        return -1;
    return ::sendto(m_fd, bytes.data(), bytes.size(), MSG_NOSIGNAL, reinterpret_cast<const sockaddr*>(&dest),
                    sizeof dest);
}

namespace {

int64_t Nanoseconds(const timespec& t) {
    return static_cast<int64_t>(t.tv_sec) * 1'000'000'000 + t.tv_nsec;
}

constexpr size_t kControlBytes = CMSG_SPACE(sizeof(in_pktinfo)) + CMSG_SPACE(sizeof(timespec));

// The interface and the kernel's stamp from a received message's control data. The stamp is
// wall-clock time; its age moves the steady reading of the receive back. A stamp from the future
// (the wall clock stepped) is not believed.
CMulticastSocket::ARRIVAL ArrivalOf(msghdr& message, int64_t steadyNow, int64_t realNow) {
    CMulticastSocket::ARRIVAL arrival{0, steadyNow};
    for (cmsghdr* c = CMSG_FIRSTHDR(&message); c; c = CMSG_NXTHDR(&message, c)) {
        if (c->cmsg_level == IPPROTO_IP && c->cmsg_type == IP_PKTINFO &&
            c->cmsg_len >= CMSG_LEN(sizeof(in_pktinfo))) {
            in_pktinfo info{};
            std::memcpy(&info, CMSG_DATA(c), sizeof info);
            arrival.ifIndex = info.ipi_ifindex;
        } else if (c->cmsg_level == SOL_SOCKET && c->cmsg_type == SO_TIMESTAMPNS &&
                   c->cmsg_len >= CMSG_LEN(sizeof(timespec))) {
            timespec stamp{};
            std::memcpy(&stamp, CMSG_DATA(c), sizeof stamp);
            const int64_t age = realNow - Nanoseconds(stamp);
            if (age > 0 && age < 60'000'000'000)
                arrival.steadyNs -= age;
        }
    }
    return arrival;
}

} // namespace

int CMulticastSocket::ReceiveMany(std::span<DATAGRAM> datagrams) {
    if (m_fd < 0 || datagrams.empty())
        return -1;
    const size_t count = std::min(datagrams.size(), kMaxBatch);
    std::array<mmsghdr, kMaxBatch> messages{};
    std::array<iovec, kMaxBatch> data{};
    struct CONTROL {
        alignas(cmsghdr) char bytes[kControlBytes];
    };
    std::array<CONTROL, kMaxBatch> control;
    for (size_t i = 0; i < count; ++i) {
        data[i] = {datagrams[i].buffer.data(), datagrams[i].buffer.size()};
        msghdr& header = messages[i].msg_hdr;
        header.msg_name = &datagrams[i].from;
        header.msg_namelen = sizeof datagrams[i].from;
        header.msg_iov = &data[i];
        header.msg_iovlen = 1;
        header.msg_control = control[i].bytes;
        header.msg_controllen = sizeof control[i].bytes;
    }
    const int n = ::recvmmsg(m_fd, messages.data(), static_cast<unsigned>(count), MSG_DONTWAIT, nullptr);
    if (n <= 0)
        return -1;
    timespec steadyNow{}, realNow{};
    ::clock_gettime(CLOCK_MONOTONIC, &steadyNow);
    ::clock_gettime(CLOCK_REALTIME, &realNow);
    for (int i = 0; i < n; ++i) {
        DATAGRAM& datagram = datagrams[static_cast<size_t>(i)];
        msghdr& header = messages[static_cast<size_t>(i)].msg_hdr;
        datagram.length =
            std::min(static_cast<size_t>(messages[static_cast<size_t>(i)].msg_len), datagram.buffer.size());
        datagram.truncated = (header.msg_flags & MSG_TRUNC) != 0;
        datagram.arrival = ArrivalOf(header, Nanoseconds(steadyNow), Nanoseconds(realNow));
    }
    return n;
}

void CMulticastSocket::Close() {
    if (m_fd >= 0) {
        ::close(m_fd);
        m_fd = -1;
    }
}
