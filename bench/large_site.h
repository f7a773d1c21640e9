// The devices of the large-site benchmarks: device n has a MAC and an address of its own, and a
// search reply built as a device sends it.
#pragma once

#include "base/ipv4_address.h"
#include "discovery/DEVICE_RECORD.h"
#include "discovery/packets.h"

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

inline std::string SiteMac(int n) {
    char text[18];
    std::snprintf(text, sizeof text, "02:42:00:%02x:%02x:%02x", (n >> 16) & 0xFF, (n >> 8) & 0xFF, n & 0xFF);
    return text;
}

inline Octets SiteAddress(int n) {
    return {10, 20 + n / 62500, (n / 250) % 250, n % 250 + 1};
}

// Device n's record as its reply fills it, named `name` and showing `address`.
inline DEVICE_RECORD SiteDevice(int n, const std::string& name, const Octets& address) {
    namespace R = wipcf::search_reply;
    std::vector<uint8_t> bytes(R::kSize);
    wipcf::WriteText(bytes, R::Name, name);
    wipcf::WriteU16(bytes, R::Type, wipcf::kTypeSearchReply);
    wipcf::WriteText(bytes, R::Mac, SiteMac(n));
    wipcf::WriteText(bytes, R::Ip, FormatOctets(address));
    wipcf::WriteText(bytes, R::Brand, "Halvorn NVR");
    wipcf::WriteText(bytes, R::Model, "HN-1608");
    wipcf::WriteText(bytes, R::PortText, "80");
    DEVICE_RECORD record;
    record.FillFromReply(bytes);
    return record;
}
