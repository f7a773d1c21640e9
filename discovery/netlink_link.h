// What one rtnetlink link message (RTM_NEWLINK) says about an interface: its name and state, and
// what kind of link it is. Read by the adapter listing; tested on attribute sets built by hand.
#pragma once

#include <linux/netlink.h>
#include <string>

struct NETLINK_LINK {
    int ifindex = 0;
    std::string name;
    bool loopback = false;
    bool up = false;      // administratively up
    bool carrier = false; // the kernel reports it running
    bool multicast = false;
    std::string kind;    // IFLA_INFO_KIND: "vlan", "bridge", "veth", "tun"...; empty for a plain device
    int vlanId = -1;     // IFLA_VLAN_ID of a VLAN link
    int parentIndex = 0; // IFLA_LINK: the link a VLAN sits on (0 when none is named)
};

// False when the message is not a link message or too short for its header.
bool ParseLinkMessage(const nlmsghdr& nlh, NETLINK_LINK& link);
