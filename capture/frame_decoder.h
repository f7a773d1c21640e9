// Decodes a captured link-layer frame down to the UDP datagram it carries. Every read is checked
// against the captured length; a frame that lies about a length, is a fragment or is anything but
// IPv4/UDP (at most one VLAN tag) is refused rather than guessed at.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>

namespace capture {

struct UdpDatagram {
    std::array<uint8_t, 6> etherSource{};
    std::array<uint8_t, 4> source{}; // network order, as on the wire
    std::array<uint8_t, 4> destination{};
    uint16_t sourcePort = 0;
    uint16_t destinationPort = 0;
    std::span<const uint8_t> payload; // points into the frame
};

// An Ethernet frame (as libpcap hands over DLT_EN10MB). True and `out` filled when it is one whole,
// unfragmented IPv4/UDP datagram with a valid IPv4 header checksum.
bool DecodeEthernetFrame(std::span<const uint8_t> frame, UdpDatagram& out);

} // namespace capture
