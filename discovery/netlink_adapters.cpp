// The Linux source of the adapter list: the kernel's interfaces, IPv4 addresses and routes read
// over rtnetlink, the DNS servers from the resolver configuration.
#include "discovery/local_adapters.h"
#include "discovery/netlink_attributes.h"
#include "discovery/netlink_link.h"
#include "discovery/resolv_conf.h"

#include <algorithm>
#include <arpa/inet.h>
#include <cerrno>
#include <cstring>
#include <functional>
#include <limits>
#include <linux/netlink.h>
#include <linux/rtnetlink.h>
#include <map>
#include <net/if.h>
#include <optional>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>
#include <vector>

namespace {

// A dump is read again when the kernel says it changed underneath (NLM_F_DUMP_INTR); a host whose
// addresses change this fast gets an empty answer rather than a torn one.
constexpr int kDumpAttempts = 3;
// Big enough for any single batch the kernel sends (it fills at most a page or two per read).
constexpr size_t kReceiveBuffer = 64 * 1024;
constexpr time_t kReceiveTimeoutSeconds = 2;

class NetlinkSocket {
public:
    NetlinkSocket() : m_fd(socket(AF_NETLINK, SOCK_RAW | SOCK_CLOEXEC, NETLINK_ROUTE)) {
        // The kernel answers at once; the bound only keeps a worker from waiting forever on a
        // dump that never ends.
        const timeval timeout{kReceiveTimeoutSeconds, 0};
        if (m_fd >= 0)
            setsockopt(m_fd, SOL_SOCKET, SO_RCVTIMEO, &timeout, sizeof timeout);
    }
    ~NetlinkSocket() {
        if (m_fd >= 0)
            close(m_fd);
    }
    NetlinkSocket(const NetlinkSocket&) = delete;
    NetlinkSocket& operator=(const NetlinkSocket&) = delete;
    int Fd() const { return m_fd; }

private:
    int m_fd;
};

using MessageHandler = std::function<void(const nlmsghdr&)>;

enum class DumpResult { kOk, kInterrupted, kFailed };

// Sends one dump request with the given family header and hands every answer to `handler`. Only
// messages from the kernel that answer this request are taken.
template <typename Header>
DumpResult DumpOnce(int fd, uint16_t type, const Header& header, uint32_t seq,
                    const MessageHandler& handler) {
    struct {
        nlmsghdr nlh;
        Header body;
    } request{};
    request.nlh.nlmsg_len = NLMSG_LENGTH(sizeof(Header));
    request.nlh.nlmsg_type = type;
    request.nlh.nlmsg_flags = NLM_F_REQUEST | NLM_F_DUMP;
    request.nlh.nlmsg_seq = seq;
    request.body = header;
    sockaddr_nl kernel{};
    kernel.nl_family = AF_NETLINK;
    if (sendto(fd, &request, request.nlh.nlmsg_len, 0, reinterpret_cast<const sockaddr*>(&kernel),
               sizeof kernel) < 0)
        return DumpResult::kFailed;

    std::vector<char> buffer(kReceiveBuffer);
    bool interrupted = false;
    for (;;) {
        sockaddr_nl from{};
        iovec iov{buffer.data(), buffer.size()};
        msghdr msg{};
        msg.msg_name = &from;
        msg.msg_namelen = sizeof from;
        msg.msg_iov = &iov;
        msg.msg_iovlen = 1;
        const ssize_t received = recvmsg(fd, &msg, 0);
        if (received < 0) {
            if (errno == EINTR)
                continue;
            return DumpResult::kFailed;
        }
        if ((msg.msg_flags & MSG_TRUNC) != 0 || received == 0)
            return DumpResult::kFailed;
        if (from.nl_pid != 0)
            continue;
        auto remaining = static_cast<unsigned int>(received);
        for (auto* nlh = reinterpret_cast<const nlmsghdr*>(buffer.data()); NLMSG_OK(nlh, remaining);
             nlh = NLMSG_NEXT(nlh, remaining)) {
            if (nlh->nlmsg_seq != seq)
                continue;
            if ((nlh->nlmsg_flags & NLM_F_DUMP_INTR) != 0)
                interrupted = true;
            if (nlh->nlmsg_type == NLMSG_DONE)
                return interrupted ? DumpResult::kInterrupted : DumpResult::kOk;
            if (nlh->nlmsg_type == NLMSG_ERROR)
                return DumpResult::kFailed;
            handler(*nlh);
        }
    }
}

// Runs a dump until it completes undisturbed; `reset` clears what the handler gathered before a retry.
template <typename Header>
bool Dump(int fd, uint16_t type, const Header& header, uint32_t& seq, const MessageHandler& handler,
          const std::function<void()>& reset) {
    for (int attempt = 0; attempt < kDumpAttempts; ++attempt) {
        reset();
        const DumpResult result = DumpOnce(fd, type, header, ++seq, handler);
        if (result == DumpResult::kOk)
            return true;
        if (result == DumpResult::kFailed)
            return false;
    }
    return false;
}

using netlink::ForEachAttribute;
using netlink::PayloadOf;

std::optional<in_addr> AddressOf(const void* data, size_t length) {
    if (length != sizeof(in_addr))
        return std::nullopt;
    in_addr address;
    std::memcpy(&address, data, sizeof address);
    return address;
}

uint32_t U32Of(const void* data, size_t length, uint32_t fallback) {
    if (length != sizeof(uint32_t))
        return fallback;
    uint32_t value;
    std::memcpy(&value, data, sizeof value);
    return value;
}

std::string Dotted(in_addr address) {
    char text[INET_ADDRSTRLEN] = {};
    if (inet_ntop(AF_INET, &address, text, sizeof text) == nullptr)
        return {};
    return text;
}

std::string MaskText(unsigned prefixLength) {
    const uint32_t bits = prefixLength == 0 ? 0 : ~uint32_t{0} << (32 - std::min(prefixLength, 32u));
    return Dotted(in_addr{htonl(bits)});
}

struct FirstAddress {
    std::string address;
    std::string mask;
    bool dynamic = false;
};

struct DefaultRoute {
    uint32_t metric = std::numeric_limits<uint32_t>::max();
    std::string gateway;
};

void ReadLink(const nlmsghdr& nlh, std::map<int, NETLINK_LINK>& links) {
    NETLINK_LINK link;
    if (!ParseLinkMessage(nlh, link) || link.loopback)
        return;
    links[link.ifindex] = std::move(link);
}

// The kernel's wireless extensions show under the adapter's sysfs folder for Wi-Fi adapters.
bool IsWireless(const std::string& name) {
    if (name.empty() || name.find('/') != std::string::npos || name == "." || name == "..")
        return false;
    return access(("/sys/class/net/" + name + "/wireless").c_str(), F_OK) == 0;
}

void ReadAddress(const nlmsghdr& nlh, std::map<int, FirstAddress>& addresses) {
    const auto* info = PayloadOf<ifaddrmsg>(nlh);
    if (info == nullptr || nlh.nlmsg_type != RTM_NEWADDR || info->ifa_family != AF_INET)
        return;
    const int index = static_cast<int>(info->ifa_index);
    if (addresses.count(index) != 0)
        return; // the first address of the interface is the one it reports
    std::optional<in_addr> local;
    std::optional<in_addr> peer;
    uint32_t flags = info->ifa_flags;
    ForEachAttribute<ifaddrmsg>(nlh, [&](unsigned short type, const void* data, size_t length) {
        if (type == IFA_LOCAL)
            local = AddressOf(data, length);
        else if (type == IFA_ADDRESS)
            peer = AddressOf(data, length);
        else if (type == IFA_FLAGS)
            flags = U32Of(data, length, flags);
    });
    // IFA_ADDRESS is the far end on a point-to-point link; the own address is IFA_LOCAL when present.
    const std::optional<in_addr> own = local ? local : peer;
    if (!own)
        return;
    // A lease from DHCP has a lifetime; an address set by hand or by a static configuration is
    // permanent.
    addresses[index] =
        FirstAddress{Dotted(*own), MaskText(info->ifa_prefixlen), (flags & IFA_F_PERMANENT) == 0};
}

void ReadRoute(const nlmsghdr& nlh, std::map<int, DefaultRoute>& routes) {
    const auto* info = PayloadOf<rtmsg>(nlh);
    if (info == nullptr || nlh.nlmsg_type != RTM_NEWROUTE || info->rtm_family != AF_INET ||
        info->rtm_dst_len != 0 || info->rtm_type != RTN_UNICAST)
        return;
    uint32_t table = info->rtm_table;
    uint32_t metric = 0;
    std::optional<in_addr> gateway;
    std::optional<int> oif;
    std::vector<std::pair<int, in_addr>> hops;
    ForEachAttribute<rtmsg>(nlh, [&](unsigned short type, const void* data, size_t length) {
        switch (type) {
        case RTA_TABLE:
            table = U32Of(data, length, table);
            break;
        case RTA_PRIORITY:
            metric = U32Of(data, length, metric);
            break;
        case RTA_GATEWAY:
            gateway = AddressOf(data, length);
            break;
        case RTA_OIF:
            oif = static_cast<int>(U32Of(data, length, 0));
            break;
        case RTA_MULTIPATH: {
            // Several next hops: each names its interface and carries its own gateway attribute.
            const auto* hop = static_cast<const rtnexthop*>(data);
            auto left = length;
            while (left >= sizeof(rtnexthop) && hop->rtnh_len >= sizeof(rtnexthop) && hop->rtnh_len <= left) {
                auto attrLength = static_cast<unsigned int>(hop->rtnh_len - RTNH_LENGTH(0));
                for (const rtattr* rta = RTNH_DATA(hop); RTA_OK(rta, attrLength);
                     rta = RTA_NEXT(rta, attrLength)) {
                    if (rta->rta_type == RTA_GATEWAY) {
                        if (auto address = AddressOf(RTA_DATA(rta), RTA_PAYLOAD(rta)))
                            hops.emplace_back(hop->rtnh_ifindex, *address);
                    }
                }
                const size_t step = RTNH_ALIGN(hop->rtnh_len);
                if (step >= left)
                    break;
                left -= step;
                hop = reinterpret_cast<const rtnexthop*>(reinterpret_cast<const char*>(hop) + step);
            }
            break;
        }
        default:
            break;
        }
    });
    if (table != RT_TABLE_MAIN)
        return;
    if (gateway && oif)
        hops.emplace_back(*oif, *gateway);
    for (const auto& [index, address] : hops) {
        DefaultRoute& best = routes[index];
        // Among several default routes of one interface the kernel prefers the lowest metric.
        if (best.gateway.empty() || metric < best.metric)
            best = DefaultRoute{metric, Dotted(address)};
    }
}

} // namespace

std::vector<RAW_ADAPTER> ReadPlatformAdapters() {
    NetlinkSocket socket;
    if (socket.Fd() < 0)
        return {};
    uint32_t seq = 0;
    std::map<int, NETLINK_LINK> links;
    std::map<int, FirstAddress> addresses;
    std::map<int, DefaultRoute> routes;
    ifaddrmsg addressRequest{};
    addressRequest.ifa_family = AF_INET;
    rtmsg routeRequest{};
    routeRequest.rtm_family = AF_INET;
    const bool read =
        Dump(
            socket.Fd(), RTM_GETLINK, ifinfomsg{}, seq, [&](const nlmsghdr& nlh) { ReadLink(nlh, links); },
            [&] { links.clear(); }) &&
        Dump(
            socket.Fd(), RTM_GETADDR, addressRequest, seq,
            [&](const nlmsghdr& nlh) { ReadAddress(nlh, addresses); }, [&] { addresses.clear(); }) &&
        Dump(
            socket.Fd(), RTM_GETROUTE, routeRequest, seq,
            [&](const nlmsghdr& nlh) { ReadRoute(nlh, routes); }, [&] { routes.clear(); });
    if (!read)
        return {};

    const std::optional<std::vector<std::string>> dns = ReadSystemDnsServers();
    std::vector<RAW_ADAPTER> adapters;
    for (const auto& [index, link] : links) { // std::map: ifindex order
        RAW_ADAPTER adapter;
        adapter.name = link.name;
        adapter.ifindex = index;
        adapter.up = link.up && link.carrier;
        adapter.multicast = link.multicast;
        const auto address = addresses.find(index);
        if (address != addresses.end()) {
            adapter.configuredAddress = address->second.address;
            adapter.configuredMask = address->second.mask;
        }
        // An adapter without carrier is as good as unplugged, whatever its administrative state.
        if (adapter.up && address != addresses.end()) {
            adapter.address = address->second.address;
            adapter.subnetMask = address->second.mask;
            adapter.dhcp = address->second.dynamic;
        }
        if (const auto route = routes.find(index); route != routes.end())
            adapter.gateway = route->second.gateway;
        adapter.linkKind = link.kind;
        adapter.wireless = IsWireless(link.name);
        if (link.kind == "vlan") {
            adapter.vlanId = link.vlanId;
            if (const auto parent = links.find(link.parentIndex); parent != links.end())
                adapter.vlanParent = parent->second.name;
        }
        adapter.dnsKnown = dns.has_value();
        if (dns)
            adapter.dns = *dns;
        adapters.push_back(std::move(adapter));
    }
    return adapters;
}
