// The device side of the two commands. A device answers an authentication request that carries its
// tag with code 3 when user name and password are its own and code 1 otherwise, and a
// network-configuration request that carries its tag with code 7 before it takes the settings
// (code 8, and no change, when they are not valid). The answer goes out through the adapter the
// request came in on, from the device's address there, like a search reply.
//
// Taking the settings moves the adapter the request came in on to the new address (static), or to
// the device's configured DHCP address with the adapter's present mask, and later search replies
// carry it. In a machine of several devices (a factory address several share) the device that moves
// gets the new address beside the others instead, and answers from it from then on. The machine's address is
// only changed when `changeAddresses` is set (the lab sets it, since a device there owns its namespace);
// otherwise the change is only reported.
#pragma once

#include "SimConfig.h"
#include "SimResponder.h"

#include <array>
#include <cstdint>
#include <functional>
#include <netinet/in.h>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

class CommandResponder : public SimResponder {
public:
    static constexpr uint16_t kAuthAccepted = 3;
    static constexpr uint16_t kAuthRejected = 1;
    static constexpr uint16_t kNetworkAccepted = 7;
    static constexpr uint16_t kNetworkRejected = 8;

    CommandResponder(SimEndpoint& endpoint, const std::vector<SimDevice>& devices, bool changeAddresses);

    bool Handle(const SimDatagram& request) override;

    // The address and mask a network request asks for: its static settings, when all five texts are
    // dotted IPv4 addresses (the DNS and gateway texts may be empty) and address and mask make a
    // host address of a subnet; or, with DHCP, `dhcpAddress` with `currentMask`. Nothing otherwise.
    struct Target {
        in_addr address;
        in_addr mask;
    };
    static std::optional<Target> RequestedAddress(std::span<const uint8_t> request,
                                                  const std::string& dhcpAddress, in_addr currentMask);

    // Moves device `index`, which took settings on `adapter` (by multicast or through its web
    // interface), as the class comment says.
    bool Move(size_t index, const SimAdapter& adapter, const Target& target);
    // Told of a device that now answers from an address of its own.
    void SetMovedHandler(std::function<void(size_t index, const std::string& ip)> handler) {
        m_moved = std::move(handler);
    }

    // A 128-byte command request of this type: the magic and the type.
    static bool IsCommandRequest(std::span<const uint8_t> datagram, uint16_t type);
    static std::array<uint8_t, 128> BuildReply(uint16_t code, std::string_view text);
    // The datagram as it may be written down: an authentication request's password field is
    // overwritten with '*' bytes, so no password ever reaches a log.
    static std::vector<uint8_t> Redacted(std::span<const uint8_t> datagram);

private:
    bool Authenticate(const SimDatagram& request, size_t index);
    bool Configure(const SimDatagram& request, size_t index);
    // The request as this device answers it: from its own address when it has one.
    SimDatagram From(const SimDatagram& request, size_t index) const;

    SimEndpoint& m_endpoint;
    std::vector<SimDevice> m_devices;
    bool m_changeAddresses;
    // The address of each device that has one of its own (moved off a shared address); 0 otherwise.
    std::vector<in_addr_t> m_own;
    std::function<void(size_t, const std::string&)> m_moved;
};
