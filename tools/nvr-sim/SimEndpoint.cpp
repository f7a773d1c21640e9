/*
 * Carries the simulated devices' UDP datagrams, keeping with each one the network adapter it
 * arrived on. Open must succeed first: it creates the socket, joins the group and fills the
 * adapter list. Receive then fills a datagram from the packet and its ancillary data and completes
 * the adapter from that list; Reply takes the same datagram back to choose destination, outgoing
 * interface and source address. RefreshAdapters replaces the list while the socket stays open. The
 * list has no lock, so refreshing and receiving must not overlap on different threads.
 */
#include "SimEndpoint.h"

#include <arpa/inet.h>
#include <cerrno>
#include <cstring>
#include <ifaddrs.h>
#include <net/if.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

// Yields one entry per interface: when an interface has several IPv4 addresses, the first one
// listed wins. If the system call fails the result is empty, which Open then reports as no adapter
// having joined.
std::vector<SimAdapter> ListAdapters() {
    std::vector<SimAdapter> adapters;
    ifaddrs* list = nullptr;
    if (::getifaddrs(&list) != 0)
        return adapters;
    for (const ifaddrs* a = list; a; a = a->ifa_next) {
        // An interface without an address has a null ifa_addr, so that test must come before the
        // family is read.
        if (!a->ifa_addr || a->ifa_addr->sa_family != AF_INET || (a->ifa_flags & IFF_LOOPBACK) ||
            !(a->ifa_flags & IFF_UP))
            continue;
        SimAdapter adapter;
        adapter.ifindex = static_cast<int>(::if_nametoindex(a->ifa_name));
        adapter.name = a->ifa_name;
        adapter.address = reinterpret_cast<const sockaddr_in*>(a->ifa_addr)->sin_addr;
        if (a->ifa_netmask)
            adapter.mask = reinterpret_cast<const sockaddr_in*>(a->ifa_netmask)->sin_addr;
        bool seen = false;
        for (const auto& known : adapters)
            seen = seen || known.ifindex == adapter.ifindex;
        // The index is 0 when the name could not be resolved, for instance because the interface
        // has just vanished.
        if (!seen && adapter.ifindex > 0)
            adapters.push_back(adapter);
    }
    ::freeifaddrs(list);
    return adapters;
}

} // namespace

SimEndpoint::~SimEndpoint() {
    if (m_fd >= 0)
        ::close(m_fd);
}

// When a step after the socket call fails, the descriptor stays in m_fd and the destructor closes
// it.
bool SimEndpoint::Open(uint16_t port, const std::string& group, std::string& error) {
    m_port = port;
    if (::inet_pton(AF_INET, group.c_str(), &m_group) != 1) {
        error = "bad group address " + group;
        return false;
    }
    m_fd = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, IPPROTO_UDP);
    if (m_fd < 0) {
        error = std::string("socket: ") + std::strerror(errno);
        return false;
    }
    const int one = 1;
    const int ttl = 1;
    const unsigned char loop = 0;
    sockaddr_in local{};
    local.sin_family = AF_INET;
    local.sin_addr.s_addr = htonl(INADDR_ANY);
    local.sin_port = htons(port);
    // Address reuse has to be set before bind to have an effect on it. The chain stops at the
    // first failing call, so errno still belongs to that call when the message is built.
    if (::setsockopt(m_fd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one) != 0 ||
        ::setsockopt(m_fd, IPPROTO_IP, IP_PKTINFO, &one, sizeof one) != 0 ||
        ::setsockopt(m_fd, IPPROTO_IP, IP_MULTICAST_TTL, &ttl, sizeof ttl) != 0 ||
        ::setsockopt(m_fd, IPPROTO_IP, IP_MULTICAST_LOOP, &loop, sizeof loop) != 0 ||
        ::bind(m_fd, reinterpret_cast<const sockaddr*>(&local), sizeof local) != 0) {
        error = "port " + std::to_string(port) + ": " + std::strerror(errno);
        return false;
    }
    for (const auto& adapter : ListAdapters()) {
        ip_mreqn membership{};
        membership.imr_multiaddr = m_group;
        membership.imr_address = adapter.address;
        membership.imr_ifindex = adapter.ifindex;
        if (::setsockopt(m_fd, IPPROTO_IP, IP_ADD_MEMBERSHIP, &membership, sizeof membership) == 0)
            m_adapters.push_back(adapter);
    }
    if (m_adapters.empty()) {
        error = "no IPv4 adapter could join " + group;
        return false;
    }
    return true;
}

// Builds a new list instead of adding to the old one, so an adapter that went down drops out and a
// changed address or mask replaces the former one.
void SimEndpoint::RefreshAdapters() {
    std::vector<SimAdapter> joined;
    for (const auto& adapter : ListAdapters()) {
        ip_mreqn membership{};
        membership.imr_multiaddr = m_group;
        membership.imr_address = adapter.address;
        membership.imr_ifindex = adapter.ifindex;
        // EADDRINUSE means the socket is already a member on this interface, the normal case for
        // an adapter known before.
        if (::setsockopt(m_fd, IPPROTO_IP, IP_ADD_MEMBERSHIP, &membership, sizeof membership) == 0 ||
            errno == EADDRINUSE)
            joined.push_back(adapter);
    }
    m_adapters = joined;
}

void SimEndpoint::LookUpAdapter(SimAdapter& adapter) const {
    for (const auto& known : m_adapters)
        if (known.ifindex == adapter.ifindex)
            adapter = known;
}

bool SimEndpoint::Receive(SimDatagram& out, int timeoutMs) {
    pollfd p{m_fd, POLLIN, 0};
    // A poll error, such as an interrupting signal, is reported like a time-out.
    if (::poll(&p, 1, timeoutMs) <= 0)
        return false;
    uint8_t buffer[4096];
    alignas(cmsghdr) char control[CMSG_SPACE(sizeof(in_pktinfo))];
    iovec iov{buffer, sizeof buffer};
    msghdr msg{};
    msg.msg_name = &out.from;
    msg.msg_namelen = sizeof out.from;
    msg.msg_iov = &iov;
    msg.msg_iovlen = 1;
    msg.msg_control = control;
    msg.msg_controllen = sizeof control;
    // Linux can report a socket readable and then discard the datagram, for example for a bad
    // checksum. Without MSG_DONTWAIT the call could then block beyond timeoutMs.
    const ssize_t n = ::recvmsg(m_fd, &msg, MSG_DONTWAIT);
    if (n < 0)
        return false;
    out.bytes.assign(buffer, buffer + n);
    // The caller may reuse one SimDatagram, so values from the previous packet must not survive
    // when this one brings no packet information.
    out.adapter = {};
    out.to = {};
    for (cmsghdr* c = CMSG_FIRSTHDR(&msg); c; c = CMSG_NXTHDR(&msg, c)) {
        if (c->cmsg_level != IPPROTO_IP || c->cmsg_type != IP_PKTINFO)
            continue;
        in_pktinfo info;
        // Copied out because CMSG_DATA does not promise alignment suitable for in_pktinfo.
        std::memcpy(&info, CMSG_DATA(c), sizeof info);
        out.to = info.ipi_addr;
        out.adapter.ifindex = info.ipi_ifindex;
        out.adapter.address = info.ipi_spec_dst;
        LookUpAdapter(out.adapter);
    }
    return true;
}

bool SimEndpoint::Reply(const SimDatagram& request, std::span<const uint8_t> bytes) {
    const in_addr mask = request.adapter.mask;
    const bool onLink = mask.s_addr != 0 &&
                        ((request.from.sin_addr.s_addr ^ request.adapter.address.s_addr) & mask.s_addr) == 0;
    sockaddr_in dest{};
    dest.sin_family = AF_INET;
    dest.sin_port = htons(m_port);
    dest.sin_addr = onLink ? request.from.sin_addr : m_group;

    alignas(cmsghdr) char control[CMSG_SPACE(sizeof(in_pktinfo))] = {};
    iovec iov{const_cast<uint8_t*>(bytes.data()), bytes.size()};
    msghdr msg{};
    msg.msg_name = &dest;
    msg.msg_namelen = sizeof dest;
    msg.msg_iov = &iov;
    msg.msg_iovlen = 1;
    // Without a known interface no control data is attached, and the kernel's routing picks the
    // way out.
    if (request.adapter.ifindex > 0) {
        msg.msg_control = control;
        msg.msg_controllen = sizeof control;
        cmsghdr* c = CMSG_FIRSTHDR(&msg);
        c->cmsg_level = IPPROTO_IP;
        c->cmsg_type = IP_PKTINFO;
        c->cmsg_len = CMSG_LEN(sizeof(in_pktinfo));
        in_pktinfo info{};
        info.ipi_ifindex = request.adapter.ifindex;
        // On sending, this field sets the packet's source address, so the reply comes from the
        // adapter's own address.
        info.ipi_spec_dst = request.adapter.address;
        std::memcpy(CMSG_DATA(c), &info, sizeof info);
    }
    return ::sendmsg(m_fd, &msg, MSG_NOSIGNAL) == static_cast<ssize_t>(bytes.size());
}
