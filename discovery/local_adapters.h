// The host's IPv4 adapters, as the search and the commands send through them.
#pragma once

#include "base/ipv4_address.h"
#include "discovery/LOCAL_ADAPTER.h"

#include <cstdint>
#include <string>
#include <vector>

// An adapter as the platform reports it, before the listing rules are applied.
struct RAW_ADAPTER {
    std::string name;
    int ifindex = 0;
    bool dhcp = false;
    std::string address; // first IPv4 address, dotted; empty or "0.0.0.0" when it has none
    std::string subnetMask;
    std::string gateway;   // first default gateway, dotted; empty when none
    bool dnsKnown = false; // the per-adapter DNS query succeeded
    std::vector<std::string> dns;
    // What the link itself says, for a report on every adapter (tovanix-cli doctor): up with
    // carrier, multicast allowed, and its first IPv4 address and mask whatever the link's state.
    bool up = false;
    bool multicast = false;
    std::string configuredAddress;
    std::string configuredMask;
    // What kind of link it is, as the kernel says: its link kind ("vlan", "bridge", "veth",
    // "tun"...; empty for a plain device), Wi-Fi, and a VLAN's id and parent adapter.
    std::string linkKind;
    bool wireless = false;
    int vlanId = -1;
    std::string vlanParent;
};

// At most this many usable adapters (up, with an address) are listed; more makes the list empty.
inline constexpr size_t kMaxAdapters = 255;

// The listing rules, applied to raw adapters in the platform's order (tested with fake adapters).
size_t ApplyAdapterRules(const std::vector<RAW_ADAPTER>& raw, LocalAdapterList& list, LOCAL_ADAPTER& work);

// The platform's adapters (loopback excluded), in the platform's order. On Linux: every interface in
// ifindex order with its first IPv4 address and mask, the gateway of its default route in the main
// table (the lowest metric), DHCP when that address is not permanent (it has a lease lifetime), and
// the system's DNS servers. An interface that is down or has no carrier reports no address, as an
// unplugged adapter does elsewhere, and so is not listed. An empty list when the kernel cannot be
// asked.
std::vector<RAW_ADAPTER> ReadPlatformAdapters();

// Clears `list`, appends one entry per usable adapter and returns their number. `work` is the
// owner's work entry, kept between calls.
size_t EnumerateLocalAdapters(LocalAdapterList& list, LOCAL_ADAPTER& work);

// The entries of `list` whose adapter is named in `names`, in list order.
LocalAdapterList OnlyNamedAdapters(const LocalAdapterList& list, const std::vector<std::string>& names);

// Overwrites the four numbers with the parts of the last usable adapter's address; leaves them
// unchanged when there is none.
void GetLocalAddressOctets(Octets& octets);
// The same for adapters already read: the parts are split at '.' and read by the leading-number
// rule, at most four, so an odd address text still gives numbers.
void LocalAddressOctetsFrom(const std::vector<RAW_ADAPTER>& raw, Octets& octets);
