#include "discovery/MulticastSocket.h"

#include <algorithm>
#include <arpa/inet.h>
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

} // namespace

long CMulticastSocket::Receive(std::span<uint8_t> buffer, sockaddr_in* from, bool* truncated,
                               ARRIVAL* arrival) {
    if (m_fd < 0)
        return -1;
    sockaddr_in sender{};
    iovec data{buffer.data(), buffer.size()};
    alignas(cmsghdr) char control[CMSG_SPACE(sizeof(in_pktinfo)) + CMSG_SPACE(sizeof(timespec))];
    msghdr message{};
    message.msg_name = &sender;
    message.msg_namelen = sizeof sender;
    message.msg_iov = &data;
    message.msg_iovlen = 1;
    message.msg_control = control;
    message.msg_controllen = sizeof control;
    const ssize_t n = ::recvmsg(m_fd, &message, MSG_DONTWAIT | MSG_TRUNC);
    if (n < 0)
        return -1;
    if (from)
        *from = sender;
    if (arrival) {
        *arrival = {};
        timespec steadyNow{}, realNow{};
        ::clock_gettime(CLOCK_MONOTONIC, &steadyNow);
        arrival->steadyNs = Nanoseconds(steadyNow);
        for (cmsghdr* c = CMSG_FIRSTHDR(&message); c; c = CMSG_NXTHDR(&message, c)) {
            if (c->cmsg_level == IPPROTO_IP && c->cmsg_type == IP_PKTINFO &&
                c->cmsg_len >= CMSG_LEN(sizeof(in_pktinfo))) {
                in_pktinfo info{};
                std::memcpy(&info, CMSG_DATA(c), sizeof info);
                arrival->ifIndex = info.ipi_ifindex;
            } else if (c->cmsg_level == SOL_SOCKET && c->cmsg_type == SO_TIMESTAMPNS &&
                       c->cmsg_len >= CMSG_LEN(sizeof(timespec))) {
                // The stamp is wall-clock time; its age moves the steady reading back. A stamp
                // from the future (the wall clock stepped) is not believed.
                timespec stamp{};
                std::memcpy(&stamp, CMSG_DATA(c), sizeof stamp);
                ::clock_gettime(CLOCK_REALTIME, &realNow);
                const int64_t age = Nanoseconds(realNow) - Nanoseconds(stamp);
                if (age > 0 && age < 60'000'000'000)
                    arrival->steadyNs -= age;
            }
        }
    }
    // With MSG_TRUNC the kernel reports the datagram's real length; never hand that on as the
    // number of bytes in the buffer.
    if (truncated)
        *truncated = static_cast<size_t>(n) > buffer.size();
    return static_cast<long>(std::min(static_cast<size_t>(n), buffer.size()));
}

void CMulticastSocket::Close() {
    if (m_fd >= 0) {
        ::close(m_fd);
        m_fd = -1;
    }
}
