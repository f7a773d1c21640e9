// The simulated device that the web, flow and dialog tests and the flow benchmark talk to: its
// network settings, a record as a search hands it over, and a loopback port where nobody listens.
// A test that needs something else changes a field of what it gets, so the difference shows.
#pragma once

#include "SimWebServer.h"
#include "discovery/DEVICE_RECORD.h"
#include "discovery/packets.h"

#include <array>
#include <cstdint>
#include <string>

namespace sim_device {

// A static device on 127.0.0.1: a window whose own address is 127.0.0.1 finds it in its subnet,
// and its web server answers there.
inline SimNetworkSettings LoopbackSettings() {
    SimNetworkSettings s;
    s.hostName = "NVR-Lobby";
    s.dhcp = false;
    s.ipAddress = "127.0.0.1";
    s.subnetMask = "255.255.255.0";
    s.defaultGateway = "127.0.0.254";
    s.preferredDns = "127.0.0.53";
    return s;
}

// A static device in the documentation ranges with every field set: for code that only reads and
// writes the settings, where the texts themselves are what is checked.
inline SimNetworkSettings DocumentationSettings() {
    SimNetworkSettings s;
    s.hostName = "NVR1";
    s.dhcp = false;
    s.ipAddress = "192.0.2.20";
    s.subnetMask = "255.255.255.0";
    s.defaultGateway = "192.0.2.1";
    s.preferredDns = "192.0.2.53";
    s.alternateDns = "198.51.100.53";
    return s;
}

// A record filled from a search reply, as the search hands it over. Devices that a test may address by
// multicast need tags of their own: a command to a tag that two devices answered with is refused.
inline DEVICE_RECORD ReplyRecord(const std::string& name, const std::string& ip, const std::string& mac,
                                 int port = 80, uint16_t tag = 0, const std::string& model = "HN-1608") {
    namespace L = wipcf::search_reply;
    std::array<uint8_t, L::kSize> reply{};
    wipcf::WriteText(reply, L::Name, name);
    wipcf::WriteU16(reply, L::Type, wipcf::kTypeSearchReply);
    wipcf::WriteText(reply, L::Mac, mac);
    wipcf::WriteU16(reply, L::DeviceTag, tag);
    wipcf::WriteText(reply, L::Ip, ip);
    wipcf::WriteText(reply, L::Brand, "Halvorn NVR");
    wipcf::WriteText(reply, L::Model, model);
    wipcf::WriteText(reply, L::PortText, std::to_string(port));
    DEVICE_RECORD record;
    record.FillFromReply(reply);
    return record;
}

// A loopback port on which nothing listens (it was free a moment ago): a web login there fails at
// once, as with a device that does not answer on HTTP. 1 if no port could be had.
inline int DeadLoopbackPort() {
    SimWebServer probe("u", "p", {});
    std::string error;
    if (!probe.Start("127.0.0.1", 0, error)) {
        return 1;
    }
    const int port = probe.Port();
    probe.Stop();
    return port;
}

} // namespace sim_device
