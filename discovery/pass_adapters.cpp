/*
 * Matches each adapter's address text against one snapshot of the platform's adapters, so a result
 * may hold fewer names than addresses.
 */
#include "discovery/pass_adapters.h"

#include "discovery/local_adapters.h"

#include <algorithm>
#include <arpa/inet.h>

PASS_ADAPTERS NamePassAdapters(const LocalAdapterList& adapters) {
    PASS_ADAPTERS pass;
    const std::vector<RAW_ADAPTER> raw = ReadPlatformAdapters();
    for (const LOCAL_ADAPTER& adapter : adapters) {
        const std::string address = adapter.Address();
        in_addr parsed{};
        if (inet_pton(AF_INET, address.c_str(), &parsed) == 1)
            pass.addresses.push_back(parsed.s_addr);
        const auto named =
            std::find_if(raw.begin(), raw.end(), [&](const RAW_ADAPTER& r) { return r.address == address; });
        // Two addresses on one adapter add its name once, while both addresses stay in the list.
        if (named != raw.end() &&
            std::find(pass.names.begin(), pass.names.end(), named->name) == pass.names.end())
            pass.names.push_back(named->name);
    }
    return pass;
}
