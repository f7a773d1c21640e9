/*
 * Derives proposed addresses from a local adapter, checks a set of typed values, and tells whether
 * a device lies in the local /24 network. The proposal and the subnet test both pick their adapter
 * through AdapterFor, so with equal arguments they rest on the same one. CheckNetworkValues runs
 * the single rules in turn and returns the first failure. No state is kept between calls;
 * StageNetConfig alone changes an argument, the record.
 */
#include "app/network_settings.h"

#include "base/text.h"

#include <algorithm>

namespace {

std::string DnsOrEmpty(const Octets& o) {
    const std::string text = FormatOctets(o);
    return text == "0.0.0.0" ? std::string() : text;
}

} // namespace

namespace {

bool IsUsable(const RAW_ADAPTER& a) {
    return !a.address.empty() && a.address != "0.0.0.0";
}

// The usable adapter of that name; else the last usable one; null when none is.
const RAW_ADAPTER* AdapterFor(const std::vector<RAW_ADAPTER>& adapters, std::u16string_view arrivalAdapter) {
    // A longer list gives no adapter at all instead of a shortened search, and the callers then
    // use their values for "none".
    if (adapters.size() > kMaxAdapters)
        return nullptr;
    const RAW_ADAPTER* last = nullptr;
    for (const auto& a : adapters) {
        if (!IsUsable(a))
            continue;
        // A match by name ends the search at once. With an empty arrival name the comparison is
        // skipped, so the loop runs to the last usable adapter.
        if (!arrivalAdapter.empty() && Utf8ToUtf16(a.name) == arrivalAdapter)
            return &a;
        last = &a;
    }
    return last;
}

} // namespace

NETWORK_PROPOSAL ProposeFromAdapters(const std::vector<RAW_ADAPTER>& adapters, std::u16string hostName,
                                     std::u16string_view arrivalAdapter) {
    const RAW_ADAPTER* last = AdapterFor(adapters, arrivalAdapter);
    NETWORK_PROPOSAL p;
    p.values.dhcp = true;
    p.values.hostName = std::move(hostName);
    Octets ref = last ? ParseOctets(std::string_view(last->address)) : Octets{};
    ref[3] += 1;
    if (ref[3] > 254)
        ref[3] = 10;
    p.reference = ref;
    p.values.ip = ref;
    if (last) {
        p.values.mask = ParseOctets(std::string_view(last->subnetMask));
        const std::string gateway = last->gateway.empty() ? "0.0.0.0" : last->gateway;
        p.values.gateway =
            gateway == "0.0.0.0" ? Octets{ref[0], ref[1], ref[2], 1} : ParseOctets(std::string_view(gateway));
        if (!last->dns.empty())
            p.values.dns1 = ParseOctets(std::string_view(last->dns[0]));
        if (last->dns.size() > 1)
            p.values.dns2 = ParseOctets(std::string_view(last->dns[1]));
    }
    return p;
}

bool IsValidDeviceIp(const Octets& ip) {
    return ip[0] >= 1 && ip[0] <= 253 && ip[1] != 255 && ip[2] != 255 && ip[3] >= 1 && ip[3] <= 254;
}

bool IsValidDeviceMask(const Octets& mask) {
    return mask[0] != 0 && mask[3] == 0 && mask[1] == mask[0] && mask[2] == mask[0];
}

bool IsGatewayInSubnet(const Octets& gateway, const Octets& ip) {
    return gateway[0] == ip[0] && gateway[1] == ip[1] && gateway[2] == ip[2];
}

bool IsIpUsedByOther(const std::string& ipText, const std::vector<LISTED_DEVICE>& rows,
                     const std::u16string& selectedKey) {
    // Texts are compared, not numbers, so a row counts only when its address is written the way
    // FormatOctets writes it. The selected device's own row is left out, so it may keep its
    // address.
    const std::u16string ip = AsciiToUtf16(ipText);
    return std::any_of(rows.begin(), rows.end(),
                       [&](const LISTED_DEVICE& row) { return row.ip == ip && row.mac != selectedKey; });
}

ApplyCheck CheckNetworkValues(const NETWORK_VALUES& values, const std::vector<LISTED_DEVICE>& rows,
                              const std::u16string& selectedKey) {
    // The first failure decides the message. The gateway comes last because it is compared with an
    // address that has passed its own check by then.
    if (!IsValidDeviceIp(values.ip))
        return ApplyCheck::InvalidIp;
    if (IsIpUsedByOther(FormatOctets(values.ip), rows, selectedKey))
        return ApplyCheck::IpUsed;
    if (!IsValidDeviceMask(values.mask))
        return ApplyCheck::InvalidMask;
    if (!IsGatewayInSubnet(values.gateway, values.ip))
        return ApplyCheck::InvalidGateway;
    return ApplyCheck::Ok;
}

bool ChooseWebPath(bool sameSubnet, const Octets& ip, const Octets& reference) {
    return sameSubnet && ip[0] == reference[0] && ip[1] == reference[1] && ip[2] == reference[2];
}

bool SharesFirstThree(std::u16string_view deviceIp, const Octets& local) {
    const auto parts = SplitDots(deviceIp);
    // This also guards the loop below, which reads parts[0] to parts[2].
    if (parts.size() < 3)
        return false;
    for (size_t i = 0; i < 3; ++i)
        if (LeadingNumber(parts[i]) != local[i])
            return false;
    return true;
}

Octets LocalOctetsFor(std::u16string_view arrivalAdapter, const std::vector<RAW_ADAPTER>& adapters) {
    // A number the adapter's text does not supply stays -1.
    Octets local{-1, -1, -1, -1};
    const RAW_ADAPTER* adapter = AdapterFor(adapters, arrivalAdapter);
    if (!adapter)
        return local;
    const std::vector<std::string_view> parts = SplitDots(adapter->address);
    for (size_t i = 0; i < parts.size() && i < 4; ++i)
        local[i] = LeadingNumber(parts[i]);
    return local;
}

bool InThisSubnet(std::u16string_view deviceIp, std::u16string_view arrivalAdapter,
                  const std::vector<RAW_ADAPTER>& adapters) {
    return SharesFirstThree(deviceIp, LocalOctetsFor(arrivalAdapter, adapters));
}

void StageNetConfig(DEVICE_RECORD& record, const NETWORK_VALUES& values) {
    // Every text is "%d.%d.%d.%d" of numbers 0..255: at most 15 bytes, so the write always fits.
    record.SetNetConfig(values.dhcp, FormatOctets(values.ip), FormatOctets(values.mask),
                        FormatOctets(values.gateway), FormatOctets(values.dns1), DnsOrEmpty(values.dns2));
}
