/*
 * Both address functions open a NetlinkSocket of their own, build an RTM_NEWADDR or RTM_DELADDR
 * message in a fixed buffer, send it to the kernel and block until the answer with the same
 * sequence number comes back. Errors travel as errno values, 0 for success, and the callers turn
 * them into text. Addresses stay in network byte order; the mask and host-bit arithmetic is done
 * in host order.
 */
#include "address_change.h"

#include <cerrno>
#include <cstring>
#include <linux/netlink.h>
#include <linux/rtnetlink.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

// Owns the descriptor, hence no copying: a second owner would close it twice.
class NetlinkSocket {
public:
    NetlinkSocket() : m_fd(::socket(AF_NETLINK, SOCK_RAW | SOCK_CLOEXEC, NETLINK_ROUTE)) {}
    ~NetlinkSocket() {
        if (m_fd >= 0)
            ::close(m_fd);
    }
    NetlinkSocket(const NetlinkSocket&) = delete;
    NetlinkSocket& operator=(const NetlinkSocket&) = delete;

    // Sends one address request and waits for the kernel's acknowledgement: 0 or an errno value.
    int Request(uint16_t type, uint16_t flags, int ifindex, in_addr address, int prefix) {
        // The first request follows directly on construction, so errno still tells why socket()
        // failed.
        if (m_fd < 0)
            return errno;
        struct {
            nlmsghdr header;
            ifaddrmsg body;
            char attributes[64];
        } request{};
        request.header.nlmsg_len = NLMSG_LENGTH(sizeof(ifaddrmsg));
        request.header.nlmsg_type = type;
        request.header.nlmsg_flags = static_cast<uint16_t>(NLM_F_REQUEST | NLM_F_ACK | flags);
        // A fresh number per request lets WaitAck tell this answer from any other message.
        request.header.nlmsg_seq = ++m_sequence;
        request.body.ifa_family = AF_INET;
        request.body.ifa_prefixlen = static_cast<unsigned char>(prefix);
        request.body.ifa_index = static_cast<unsigned>(ifindex);
        AddAttribute(request.header, sizeof request, IFA_LOCAL, address);
        AddAttribute(request.header, sizeof request, IFA_ADDRESS, address);
        if (prefix < 31) {
            const uint32_t hostBits = prefix == 0 ? 0xFFFFFFFFu : (0xFFFFFFFFu >> prefix);
            in_addr broadcast{address.s_addr | htonl(hostBits)};
            AddAttribute(request.header, sizeof request, IFA_BROADCAST, broadcast);
        }
        sockaddr_nl kernel{};
        kernel.nl_family = AF_NETLINK;
        if (::sendto(m_fd, &request, request.header.nlmsg_len, 0, reinterpret_cast<sockaddr*>(&kernel),
                     sizeof kernel) < 0)
            return errno;
        return WaitAck(request.header.nlmsg_seq);
    }

private:
    // Appends one IPv4 attribute at the aligned end of the message and moves nlmsg_len past it, so
    // calls build on each other: 24 bytes of headers grow to 32, 40 and 48. An attribute that does
    // not fit in the capacity is left out.
    static void AddAttribute(nlmsghdr& header, size_t capacity, uint16_t type, in_addr value) {
        const size_t offset = NLMSG_ALIGN(header.nlmsg_len);
        const size_t length = RTA_LENGTH(sizeof value);
        if (offset + RTA_ALIGN(length) > capacity)
            return;
        auto* attribute = reinterpret_cast<rtattr*>(reinterpret_cast<char*>(&header) + offset);
        attribute->rta_type = type;
        attribute->rta_len = static_cast<unsigned short>(length);
        std::memcpy(RTA_DATA(attribute), &value, sizeof value);
        header.nlmsg_len = static_cast<uint32_t>(offset + RTA_ALIGN(length));
    }

    // Blocks without a time limit. The kernel acknowledges with NLMSG_ERROR even on success, the
    // error field then being 0; a failure arrives as a negative errno and is returned with its
    // sign turned.
    int WaitAck(uint32_t sequence) {
        alignas(nlmsghdr) char buffer[4096];
        for (;;) {
            const ssize_t n = ::recv(m_fd, buffer, sizeof buffer, 0);
            if (n < 0) {
                if (errno == EINTR)
                    continue;
                return errno;
            }
            auto remaining = static_cast<unsigned>(n);
            for (auto* h = reinterpret_cast<nlmsghdr*>(buffer); NLMSG_OK(h, remaining);
                 h = NLMSG_NEXT(h, remaining)) {
                if (h->nlmsg_seq != sequence || h->nlmsg_type != NLMSG_ERROR)
                    continue;
                if (h->nlmsg_len < NLMSG_LENGTH(sizeof(nlmsgerr)))
                    return EPROTO;
                nlmsgerr result;
                std::memcpy(&result, NLMSG_DATA(h), sizeof result);
                return -result.error;
            }
        }
    }

    int m_fd;
    uint32_t m_sequence = 0;
};

} // namespace

int PrefixLength(in_addr mask) {
    const uint32_t bits = ntohl(mask.s_addr);
    const int ones = __builtin_popcount(bits);
    const uint32_t expected = ones == 0 ? 0 : (0xFFFFFFFFu << (32 - ones));
    return bits == expected ? ones : -1;
}

bool ReplaceAdapterAddress(int ifindex, in_addr from, int fromPrefix, in_addr to, int toPrefix,
                           std::string& error) {
    NetlinkSocket netlink;
    if (int e = netlink.Request(RTM_DELADDR, 0, ifindex, from, fromPrefix); e != 0) {
        error = std::string("removing the old address: ") + std::strerror(e);
        return false;
    }
    if (int e = netlink.Request(RTM_NEWADDR, NLM_F_CREATE | NLM_F_EXCL, ifindex, to, toPrefix); e != 0) {
        error = std::string("adding the new address: ") + std::strerror(e);
        // The message is already set, so it reports the failed addition whatever comes of putting
        // the old address back.
        netlink.Request(RTM_NEWADDR, NLM_F_CREATE | NLM_F_EXCL, ifindex, from, fromPrefix);
        return false;
    }
    return true;
}

bool AddAdapterAddress(int ifindex, in_addr address, int prefix, std::string& error) {
    NetlinkSocket netlink;
    if (int e = netlink.Request(RTM_NEWADDR, NLM_F_CREATE | NLM_F_EXCL, ifindex, address, prefix); e != 0) {
        error = std::string("adding the new address: ") + std::strerror(e);
        return false;
    }
    return true;
}
