// One usable local IPv4 adapter with the settings a search request carries.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

struct LOCAL_ADAPTER {
    int32_t nDhcpEnabled = -1; // 1 DHCP, 0 static, -1 blank entry
    std::array<char, 16> szAddress{};
    std::array<char, 16> szSubnetMask{};
    std::array<char, 16> szGateway{};
    std::array<char, 16> szDns1{};
    std::array<char, 16> szDns2{};
    std::string name; // the platform's name of the adapter (not sent anywhere)

    std::string Address() const { return szAddress.data(); }
    std::string SubnetMask() const { return szSubnetMask.data(); }
    std::string Gateway() const { return szGateway.data(); }
    std::string Dns1() const { return szDns1.data(); }
    std::string Dns2() const { return szDns2.data(); }
};

using LocalAdapterList = std::vector<LOCAL_ADAPTER>;
