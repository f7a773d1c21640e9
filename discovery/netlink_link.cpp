/*
 * Turns one kernel link message into a NETLINK_LINK. ParseLinkMessage checks the header, resets
 * the result, copies the flags and then walks the attributes; a nested IFLA_LINKINFO goes to
 * ReadLinkInfo, which hands a VLAN's data on to ReadVlanData. Names and numbers are copied out of
 * the message, so the result does not depend on the receive buffer afterwards.
 */
#include "discovery/netlink_link.h"

#include "discovery/netlink_attributes.h"

#include <cstdint>
#include <cstring>
#include <linux/if_link.h>
#include <net/if.h>

namespace {

std::string TextOf(const void* data, size_t length) {
    const auto* text = static_cast<const char*>(data);
    // The text ends at the first NUL or at the attribute's length, whichever comes first, so an
    // unterminated name is not read past its end.
    return std::string(text, strnlen(text, length));
}

// IFLA_INFO_DATA of a VLAN: its id (a 16-bit number).
void ReadVlanData(const void* data, size_t length, NETLINK_LINK& link) {
    netlink::ForEachAttributeIn(data, length, [&](unsigned short type, const void* value, size_t size) {
        if (type == IFLA_VLAN_ID && size >= sizeof(uint16_t)) {
            uint16_t id;
            std::memcpy(&id, value, sizeof id);
            link.vlanId = id;
        }
    });
}

// IFLA_LINKINFO: the kind first, then data whose layout depends on it. The kernel puts the kind
// before the data; both orders are read.
void ReadLinkInfo(const void* data, size_t length, NETLINK_LINK& link) {
    const void* kindData = nullptr;
    size_t kindLength = 0;
    netlink::ForEachAttributeIn(data, length, [&](unsigned short type, const void* value, size_t size) {
        if (type == IFLA_INFO_KIND) {
            link.kind = TextOf(value, size);
        } else if (type == IFLA_INFO_DATA) {
            // Only remembered here: whether these bytes hold VLAN attributes is certain once the
            // walk has seen the kind.
            kindData = value;
            kindLength = size;
        }
    });
    if (link.kind == "vlan" && kindData != nullptr)
        ReadVlanData(kindData, kindLength, link);
}

} // namespace

bool ParseLinkMessage(const nlmsghdr& nlh, NETLINK_LINK& link) {
    const auto* info = netlink::PayloadOf<ifinfomsg>(nlh);
    if (info == nullptr || nlh.nlmsg_type != RTM_NEWLINK)
        return false;
    // Reset after the checks, so a rejected message leaves the caller's link untouched and an
    // accepted one keeps nothing from an earlier parse.
    link = NETLINK_LINK{};
    link.ifindex = info->ifi_index;
    link.loopback = (info->ifi_flags & IFF_LOOPBACK) != 0;
    link.up = (info->ifi_flags & IFF_UP) != 0;
    link.carrier = (info->ifi_flags & IFF_RUNNING) != 0;
    link.multicast = (info->ifi_flags & IFF_MULTICAST) != 0;
    netlink::ForEachAttribute<ifinfomsg>(nlh, [&](unsigned short type, const void* data, size_t length) {
        if (type == IFLA_IFNAME)
            link.name = TextOf(data, length);
        else if (type == IFLA_LINKINFO)
            ReadLinkInfo(data, length, link);
        else if (type == IFLA_LINK && length == sizeof(uint32_t)) {
            uint32_t parent;
            std::memcpy(&parent, data, sizeof parent);
            link.parentIndex = static_cast<int>(parent);
        }
    });
    return true;
}
