// Adapter kinds from link messages as the kernel sends them: each fixture is a link message built
// attribute by attribute, read by the listing's parser, then classified.
#include "discovery/adapter_kind.h"
#include "discovery/netlink_link.h"

#include <cstring>
#include <gtest/gtest.h>
#include <linux/if_link.h>
#include <linux/rtnetlink.h>
#include <net/if.h>
#include <string>
#include <vector>

namespace {

// A link message under construction: the header, then attributes, some of them nested.
class LinkMessage {
public:
    // The buffer starts at NLMSG_LENGTH(16) = 32 bytes, zero-filled: a 16-byte netlink header that
    // Header() completes later, then the ifinfomsg copied in here. 32 is already a multiple of 4,
    // so the first attribute can follow directly.
    LinkMessage(int ifindex, unsigned flags) {
        m_bytes.resize(NLMSG_LENGTH(sizeof(ifinfomsg)));
        ifinfomsg info{};
        info.ifi_index = ifindex;
        info.ifi_flags = flags;
        std::memcpy(m_bytes.data() + NLMSG_HDRLEN, &info, sizeof info);
    }
    // The payload includes the terminating NUL, so "eth0" takes 5 bytes and its attribute has a
    // length of 9.
    LinkMessage& Text(unsigned short type, const std::string& text) {
        return Raw(type, text.c_str(), text.size() + 1);
    }
    LinkMessage& U32(unsigned short type, uint32_t value) { return Raw(type, &value, sizeof value); }
    LinkMessage& U16(unsigned short type, uint16_t value) { return Raw(type, &value, sizeof value); }
    // Opens a nested attribute; End closes the innermost.
    LinkMessage& Begin(unsigned short type) {
        // Keeps an offset rather than a pointer, because each attribute added later resizes
        // m_bytes and may move it.
        m_open.push_back(m_bytes.size());
        return Raw(type, nullptr, 0);
    }
    // Needs a matching Begin, since back() on an empty m_open is undefined. The length set by
    // Begin covered only the 4-byte attribute header; now it takes in everything added since. An
    // IFLA_INFO_DATA holding one U16 ends up as 4 + 8 = 12.
    LinkMessage& End() {
        const size_t at = m_open.back();
        m_open.pop_back();
        auto* rta = reinterpret_cast<rtattr*>(m_bytes.data() + at);
        rta->rta_len = static_cast<unsigned short>(m_bytes.size() - at);
        return *this;
    }
    // Call it once the attributes are complete: the total length is taken from the buffer as it
    // stands, and the reference points into m_bytes, so a later attribute may leave it dangling.
    // Each call writes length and type again, undoing changes a test made to them.
    const nlmsghdr& Header() {
        auto* nlh = reinterpret_cast<nlmsghdr*>(m_bytes.data());
        nlh->nlmsg_len = static_cast<uint32_t>(m_bytes.size());
        nlh->nlmsg_type = RTM_NEWLINK;
        return *nlh;
    }

private:
    // Space is reserved with RTA_SPACE, which rounds up to 4, while rta_len records the unpadded
    // RTA_LENGTH. For 5 bytes of payload that is 12 reserved and 9 recorded, so the next attribute
    // starts aligned and the padding stays zero.
    LinkMessage& Raw(unsigned short type, const void* data, size_t length) {
        const size_t at = m_bytes.size();
        m_bytes.resize(at + RTA_SPACE(length));
        auto* rta = reinterpret_cast<rtattr*>(m_bytes.data() + at);
        rta->rta_type = type;
        rta->rta_len = static_cast<unsigned short>(RTA_LENGTH(length));
        // Begin passes a null pointer with length 0, which must not reach memcpy.
        if (length > 0)
            std::memcpy(RTA_DATA(rta), data, length);
        return *this;
    }

    std::vector<unsigned char> m_bytes;
    // Offsets in m_bytes of the nested attributes still open, innermost last.
    std::vector<size_t> m_open;
};

constexpr unsigned kUp = IFF_UP | IFF_RUNNING | IFF_MULTICAST;

} // namespace

TEST(AdapterKind, FromLinkMessages) {
    struct Row {
        const char* name;
        LinkMessage message;
        bool wireless;      // what /sys/class/net says
        const char* parent; // the name of the link the message's IFLA_LINK names
        AdapterKind kind;
        const char* described;
    };
    // The br- and virbr rows carry no IFLA_LINKINFO, so only the name can classify them; docker0
    // does report "bridge", yet its name still decides the description. A VLAN without a known
    // parent is described by its id alone.
    Row rows[] = {
        {"plain Ethernet", LinkMessage(2, kUp).Text(IFLA_IFNAME, "eth0"), false, "", AdapterKind::Wired,
         "Ethernet"},
        {"VLAN with id and parent",
         LinkMessage(5, kUp)
             .Text(IFLA_IFNAME, "eth0.20")
             .U32(IFLA_LINK, 2)
             .Begin(IFLA_LINKINFO)
             .Text(IFLA_INFO_KIND, "vlan")
             .Begin(IFLA_INFO_DATA)
             .U16(IFLA_VLAN_ID, 20)
             .End()
             .End(),
         false, "eth0", AdapterKind::Vlan, "VLAN 20 on eth0"},
        {"VLAN with its data before its kind",
         LinkMessage(6, kUp)
             .Text(IFLA_IFNAME, "vlan300")
             .Begin(IFLA_LINKINFO)
             .Begin(IFLA_INFO_DATA)
             .U16(IFLA_VLAN_ID, 300)
             .End()
             .Text(IFLA_INFO_KIND, "vlan")
             .End(),
         false, "", AdapterKind::Vlan, "VLAN 300"},
        {"Wi-Fi", LinkMessage(3, kUp).Text(IFLA_IFNAME, "wlp2s0"), true, "", AdapterKind::Wireless, "Wi-Fi"},
        {"veth",
         LinkMessage(7, kUp)
             .Text(IFLA_IFNAME, "veth1")
             .U32(IFLA_LINK, 8)
             .Begin(IFLA_LINKINFO)
             .Text(IFLA_INFO_KIND, "veth")
             .End(),
         false, "", AdapterKind::Virtual, "veth"},
        {"tun",
         LinkMessage(9, kUp).Text(IFLA_IFNAME, "tun0").Begin(IFLA_LINKINFO).Text(IFLA_INFO_KIND, "tun").End(),
         false, "", AdapterKind::Virtual, "tun"},
        {"docker bridge",
         LinkMessage(4, kUp)
             .Text(IFLA_IFNAME, "docker0")
             .Begin(IFLA_LINKINFO)
             .Text(IFLA_INFO_KIND, "bridge")
             .End(),
         false, "", AdapterKind::Virtual, "docker bridge (known by its name)"},
        {"docker network bridge", LinkMessage(10, kUp).Text(IFLA_IFNAME, "br-3f2a9c1d"), false, "",
         AdapterKind::Virtual, "docker bridge (known by its name)"},
        {"libvirt bridge", LinkMessage(11, kUp).Text(IFLA_IFNAME, "virbr0"), false, "", AdapterKind::Virtual,
         "libvirt bridge (known by its name)"},
        {"a bond sits on wires",
         LinkMessage(12, kUp)
             .Text(IFLA_IFNAME, "bond0")
             .Begin(IFLA_LINKINFO)
             .Text(IFLA_INFO_KIND, "bond")
             .End(),
         false, "", AdapterKind::Wired, "bond"},
    };
    // Not const, because Header() writes into the message.
    for (Row& row : rows) {
        // A fresh link per row, so no field can carry over from the row before.
        NETLINK_LINK link;
        ASSERT_TRUE(ParseLinkMessage(row.message.Header(), link)) << row.name;
        RAW_ADAPTER adapter;
        adapter.name = link.name;
        adapter.linkKind = link.kind;
        adapter.wireless = row.wireless;
        adapter.vlanId = link.vlanId;
        // The message gives the parent only as an index, so the row supplies the name.
        adapter.vlanParent = row.parent;
        EXPECT_EQ(KindOf(adapter), row.kind) << row.name;
        EXPECT_EQ(DescribeKind(adapter), row.described) << row.name;
    }
}

TEST(AdapterKind, LinkMessageFieldsAndRefusals) {
    LinkMessage vlan(5, IFF_UP | IFF_MULTICAST);
    vlan.Text(IFLA_IFNAME, "eth0.20")
        .U32(IFLA_LINK, 2)
        .Begin(IFLA_LINKINFO)
        .Text(IFLA_INFO_KIND, "vlan")
        .Begin(IFLA_INFO_DATA)
        .U16(IFLA_VLAN_ID, 20)
        .End()
        .End();
    NETLINK_LINK link;
    ASSERT_TRUE(ParseLinkMessage(vlan.Header(), link));
    EXPECT_EQ(link.ifindex, 5);
    EXPECT_EQ(link.name, "eth0.20");
    EXPECT_EQ(link.parentIndex, 2);
    EXPECT_EQ(link.vlanId, 20);
    EXPECT_TRUE(link.up);
    // The message sets IFF_UP without IFF_RUNNING: enabled, but with no carrier.
    EXPECT_FALSE(link.carrier);
    EXPECT_TRUE(link.multicast);

    // A VLAN id inside another kind's data is not a VLAN's.
    LinkMessage other(6, kUp);
    other.Text(IFLA_IFNAME, "x")
        .Begin(IFLA_LINKINFO)
        .Text(IFLA_INFO_KIND, "macvlan")
        .Begin(IFLA_INFO_DATA)
        .U16(IFLA_VLAN_ID, 20)
        .End()
        .End();
    ASSERT_TRUE(ParseLinkMessage(other.Header(), link));
    // The same link held 20 after the previous parse, so this also shows that parsing resets the
    // id.
    EXPECT_EQ(link.vlanId, -1);

    // A message too short for its header, or of another type, is refused.
    nlmsghdr shortOne{};
    // 16 bytes cover the netlink header alone, with no room for an ifinfomsg.
    shortOne.nlmsg_len = NLMSG_HDRLEN;
    shortOne.nlmsg_type = RTM_NEWLINK;
    EXPECT_FALSE(ParseLinkMessage(shortOne, link));
    LinkMessage address(2, kUp);
    auto& header = const_cast<nlmsghdr&>(address.Header());
    // Set after Header(), which would put RTM_NEWLINK back.
    header.nlmsg_type = RTM_NEWADDR;
    EXPECT_FALSE(ParseLinkMessage(header, link));

    // An attribute whose length runs past the message ends the walk there.
    LinkMessage cut(2, kUp);
    cut.Text(IFLA_IFNAME, "eth0");
    auto& cutHeader = const_cast<nlmsghdr&>(cut.Header());
    // The message is 32 + 12 = 44 bytes. Cutting 4 leaves 8 for an attribute that claims 9;
    // cutting 3 would remove only padding and the name would still fit.
    cutHeader.nlmsg_len -= 4;
    // The message itself is still accepted; only the attribute that no longer fits is dropped,
    // leaving the name empty.
    ASSERT_TRUE(ParseLinkMessage(cutHeader, link));
    EXPECT_EQ(link.name, "");
}
