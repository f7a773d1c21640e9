#include "discovery/adapter_kind.h"

#include <algorithm>
#include <array>
#include <string_view>

namespace {

// Link kinds that carry no wire of their own: bridges, container and VM links, tunnels, dummies.
// Bonds, teams and macvlans sit on a wire and stay wired.
constexpr std::array<std::string_view, 16> kVirtualKinds = {
    "bridge", "veth", "tun",    "dummy", "vxlan", "wireguard", "gre",    "gretap",
    "ipip",   "sit",  "geneve", "vrf",   "ifb",   "nlmon",     "ip6tnl", "vti"};

// The names docker and libvirt give their bridges; nothing else tells them from a bridge of the
// user's own.
std::string_view NamedBridge(std::string_view name) {
    if (name == "docker0" || name.starts_with("br-"))
        return "docker";
    if (name.starts_with("virbr"))
        return "libvirt";
    return {};
}

} // namespace

AdapterKind KindOf(const RAW_ADAPTER& adapter) {
    if (adapter.linkKind == "vlan")
        return AdapterKind::Vlan;
    if (adapter.wireless)
        return AdapterKind::Wireless;
    if (!NamedBridge(adapter.name).empty() ||
        std::find(kVirtualKinds.begin(), kVirtualKinds.end(), adapter.linkKind) != kVirtualKinds.end())
        return AdapterKind::Virtual;
    return AdapterKind::Wired;
}

std::string DescribeKind(const RAW_ADAPTER& adapter) {
    switch (KindOf(adapter)) {
    case AdapterKind::Vlan:
        return "VLAN " + (adapter.vlanId < 0 ? std::string("?") : std::to_string(adapter.vlanId)) +
               (adapter.vlanParent.empty() ? std::string() : " on " + adapter.vlanParent);
    case AdapterKind::Wireless:
        return "Wi-Fi";
    case AdapterKind::Virtual:
        if (const std::string_view tool = NamedBridge(adapter.name); !tool.empty())
            return std::string(tool) + " bridge (known by its name)";
        return adapter.linkKind;
    case AdapterKind::Wired:
        break;
    }
    return adapter.linkKind.empty() ? "Ethernet" : adapter.linkKind;
}
