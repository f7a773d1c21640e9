#include "discovery/local_adapters.h"

#include "base/text.h"

#include <algorithm>

namespace {

// The platform's texts are dotted IPv4 addresses (at most 15 characters); anything longer is cut so
// the field always stays NUL-terminated.
void CopyText(std::array<char, 16>& field, const std::string& text) {
    field.fill('\0');
    std::copy_n(text.begin(), std::min(text.size(), field.size() - 1), field.begin());
}

bool HasAddress(const std::string& address) {
    return !address.empty() && address != "0.0.0.0";
}

} // namespace

size_t ApplyAdapterRules(const std::vector<RAW_ADAPTER>& raw, LocalAdapterList& list, LOCAL_ADAPTER& work) {
    list.clear();
    // The cap counts adapters that could be listed: a host with many links that are down or
    // carry no address (bridges, tunnels, containers' veths) must not lose its real adapter.
    if (std::count_if(raw.begin(), raw.end(), [](const RAW_ADAPTER& a) { return HasAddress(a.address); }) >
        static_cast<std::ptrdiff_t>(kMaxAdapters))
        return 0;
    for (const RAW_ADAPTER& adapter : raw) {
        if (!HasAddress(adapter.address))
            continue;
        work.name = adapter.name;
        CopyText(work.szAddress, adapter.address);
        CopyText(work.szSubnetMask, adapter.subnetMask);
        CopyText(work.szGateway, adapter.gateway.empty() ? adapter.address : adapter.gateway);
        work.nDhcpEnabled = adapter.dhcp ? 1 : 0;
        // Without an answer about the adapter's DNS servers the work entry keeps the texts it held
        // before, from the previous adapter or the previous listing: the search then still sends
        // plausible settings.
        if (adapter.dnsKnown) {
            CopyText(work.szDns1, adapter.dns.size() > 0 ? adapter.dns[0] : std::string());
            CopyText(work.szDns2, adapter.dns.size() > 1 ? adapter.dns[1] : std::string());
        }
        list.push_back(work);
    }
    return list.size();
}

size_t EnumerateLocalAdapters(LocalAdapterList& list, LOCAL_ADAPTER& work) {
    return ApplyAdapterRules(ReadPlatformAdapters(), list, work);
}

LocalAdapterList OnlyNamedAdapters(const LocalAdapterList& list, const std::vector<std::string>& names) {
    LocalAdapterList named;
    for (const LOCAL_ADAPTER& adapter : list)
        if (std::find(names.begin(), names.end(), adapter.name) != names.end())
            named.push_back(adapter);
    return named;
}

void LocalAddressOctetsFrom(const std::vector<RAW_ADAPTER>& raw, Octets& octets) {
    LocalAdapterList list;
    LOCAL_ADAPTER work;
    ApplyAdapterRules(raw, list, work);
    const std::string address = work.Address();
    if (address.empty())
        return;
    const std::vector<std::string_view> parts = SplitDots(address);
    for (size_t i = 0; i < parts.size() && i < 4; ++i)
        octets[i] = LeadingNumber(parts[i]);
}

void GetLocalAddressOctets(Octets& octets) {
    LocalAddressOctetsFrom(ReadPlatformAdapters(), octets);
}
