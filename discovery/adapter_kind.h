// What kind of adapter a request goes out on, as far as the system tells: a VLAN, Wi-Fi, a virtual
// link that reaches no recorder unless one sits behind it, or a plain wired one. Docker and libvirt
// bridges are known only by the names those tools give them.
#pragma once

#include "discovery/local_adapters.h"

#include <string>

enum class AdapterKind { Wired, Wireless, Vlan, Virtual };

AdapterKind KindOf(const RAW_ADAPTER& adapter);

// The kind in a few words: "VLAN 20 on eth0", "Wi-Fi", "veth", "docker bridge (known by its name)",
// "Ethernet".
std::string DescribeKind(const RAW_ADAPTER& adapter);
