// What the Setting dialog decides, without widgets: the proposal from the local adapter, the checks
// of the addresses a user typed, and the choice between the web and the multicast path. The dialog
// and the CLI both call these.
#pragma once

#include "app/string_ids.h"
#include "base/ipv4_address.h"
#include "discovery/DEVICE_RECORD.h"
#include "discovery/local_adapters.h"

#include <array>
#include <cstdint>
#include <string>
#include <vector>

// The values of the Network page.
struct NETWORK_VALUES {
    bool dhcp = true;
    std::u16string hostName;
    Octets ip{};
    Octets mask{};
    Octets gateway{};
    Octets dns1{};
    Octets dns2{};
};

// What the dialog shows when it opens for a device outside this computer's subnet.
struct NETWORK_PROPOSAL {
    NETWORK_VALUES values; // dhcp stays selected; the proposed addresses fill the fields
    Octets reference{};    // the proposed address, compared by the apply
};

// From the adapter the device's reply arrived on, or when that one is not known or no longer usable
// from the last usable adapter (platform order, "0.0.0.0" skipped, at most 255 adapters): its
// address with the last number plus one (above 254 it becomes 10), its mask, its gateway (when it has
// none, the proposed address's first three numbers and 1), its first two DNS servers. With no usable
// adapter the proposal is 0.0.0.1 with mask, gateway and DNS 0.0.0.0. The adapter's texts are read
// as the address editor reads them.
NETWORK_PROPOSAL ProposeFromAdapters(const std::vector<RAW_ADAPTER>& adapters, std::u16string hostName,
                                     std::u16string_view arrivalAdapter = {});

// A row of the device list as the duplicate check sees it.
struct LISTED_DEVICE {
    std::u16string ip;
    std::u16string mac;
};

// The checks of an apply in their order; each failure names its message id.
enum class ApplyCheck : uint16_t {
    Ok = 0,
    InvalidIp = IDS_INVALID_IP,
    IpUsed = IDS_IP_USED,
    InvalidMask = IDS_INVALID_MASK,
    InvalidGateway = IDS_INVALID_GATEWAY,
    // Not a rule on the values: a multicast command could reach other devices of the pass too.
    MulticastRefused = IDS_MULTICAST_AMBIGUOUS,
};

// n1 1..253, n2 and n3 not 255, n4 1..254.
bool IsValidDeviceIp(const Octets& ip);
// m1 not 0, m4 0, m2 and m3 equal to m1: the only masks these devices take.
bool IsValidDeviceMask(const Octets& mask);
// The gateway shares the address's first three numbers.
bool IsGatewayInSubnet(const Octets& gateway, const Octets& ip);
// Another listed device (a row whose MAC differs from the selected key) shows the same IP text.
bool IsIpUsedByOther(const std::string& ipText, const std::vector<LISTED_DEVICE>& rows,
                     const std::u16string& selectedKey);

// The checks A to D, in order. All five addresses are read whether DHCP or static is chosen.
ApplyCheck CheckNetworkValues(const NETWORK_VALUES& values, const std::vector<LISTED_DEVICE>& rows,
                              const std::u16string& selectedKey);

// The web path is taken only for a device in this computer's subnet whose new address keeps the first
// three numbers of its current one; every other change goes by multicast.
bool ChooseWebPath(bool sameSubnet, const Octets& ip, const Octets& reference);

// The device's address text shares its first three numbers with this computer's address (a /24
// network; the fourth is not compared). The text is split at dots (empty pieces skipped) and each
// piece read by the leading-number rule; a text with fewer than three numbers never matches, and
// neither does a local address of -1s (none known).
bool SharesFirstThree(std::u16string_view deviceIp, const Octets& local);

// The local address a device is compared with: that of the adapter its reply arrived on; when that
// adapter is not known or no longer usable, the last usable adapter's (the one adapter of most
// machines); -1s when there is none. Split at dots and read by the leading-number rule.
Octets LocalOctetsFor(std::u16string_view arrivalAdapter, const std::vector<RAW_ADAPTER>& adapters);
// The device is in this computer's subnet: its address shares the first three numbers with the
// address of the adapter its reply arrived on (LocalOctetsFor). On a machine with several segments
// each device is judged by its own segment, never by one adapter chosen for the whole machine.
bool InThisSubnet(std::u16string_view deviceIp, std::u16string_view arrivalAdapter,
                  const std::vector<RAW_ADAPTER>& adapters);

// Stages the values for the multicast command in the record's NetConfig block; an alternate DNS of
// "0.0.0.0" is written empty.
void StageNetConfig(DEVICE_RECORD& record, const NETWORK_VALUES& values);
