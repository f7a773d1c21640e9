/*
 * Picks the UDP datagram out of a raw Ethernet frame, working inwards through the link header, an
 * optional VLAN tag, IPv4 and UDP. Each layer's lengths are checked before the next one is read,
 * because Read16 does no bounds check of its own. Anything else, fragments included, gives false.
 */
#include "capture/frame_decoder.h"

#include <algorithm>

namespace capture {
namespace {

constexpr size_t kEtherHeader = 14;
constexpr size_t kVlanTag = 4;
constexpr uint16_t kTypeIpv4 = 0x0800;
constexpr uint16_t kTypeVlan = 0x8100;
constexpr uint16_t kTypeQinQ = 0x88a8;
constexpr size_t kIpv4MinHeader = 20;
constexpr uint8_t kProtocolUdp = 17;
constexpr size_t kUdpHeader = 8;
// Flags and fragment offset: "more fragments" and the 13-bit offset; "don't fragment" is allowed.
constexpr uint16_t kFragmentBits = 0x3fff;

uint16_t Read16(std::span<const uint8_t> bytes, size_t offset) {
    return static_cast<uint16_t>(bytes[offset] << 8 | bytes[offset + 1]);
}

// The sum includes the stored checksum, so an intact header folds to 0xffff. The length is a
// multiple of four, so no odd byte is left over.
bool HeaderChecksumValid(std::span<const uint8_t> header) {
    uint32_t sum = 0;
    for (size_t i = 0; i + 1 < header.size(); i += 2)
        sum += Read16(header, i);
    // Carries are added back into the low 16 bits: 0x2fffd becomes 0xfffd + 2 = 0xffff.
    while (sum > 0xffff)
        sum = (sum & 0xffff) + (sum >> 16);
    return sum == 0xffff;
}

} // namespace

bool DecodeEthernetFrame(std::span<const uint8_t> frame, UdpDatagram& out) {
    if (frame.size() < kEtherHeader)
        return false;
    size_t offset = 12;
    uint16_t type = Read16(frame, offset);
    if (type == kTypeVlan || type == kTypeQinQ) {
        if (frame.size() < kEtherHeader + kVlanTag)
            return false;
        // The tag pushes the real type from offset 12 to 16, so the IP header starts at 18 instead
        // of 14.
        offset += kVlanTag;
        type = Read16(frame, offset);
        // One tag only: a second one is not a frame this program's devices send.
        if (type == kTypeVlan || type == kTypeQinQ)
            return false;
    }
    if (type != kTypeIpv4)
        return false;
    const std::span<const uint8_t> ip = frame.subspan(offset + 2);

    if (ip.size() < kIpv4MinHeader || ip[0] >> 4 != 4)
        return false;
    // The low nibble counts 32-bit words: 0x45 gives 5 * 4 = 20 bytes.
    const size_t headerLength = static_cast<size_t>(ip[0] & 0x0f) * 4;
    const size_t totalLength = Read16(ip, 2);
    // Ethernet pads short frames, so the capture may be longer than the datagram, never shorter.
    if (headerLength < kIpv4MinHeader || totalLength < headerLength + kUdpHeader || totalLength > ip.size())
        return false;
    if ((Read16(ip, 6) & kFragmentBits) != 0 || ip[9] != kProtocolUdp)
        return false;
    if (!HeaderChecksumValid(ip.first(headerLength)))
        return false;

    // Cutting at the total length drops Ethernet padding: in an untagged 60-byte frame with total
    // length 32 and a 20-byte header, 12 of the 46 bytes after the link header remain as UDP.
    const std::span<const uint8_t> udp = ip.subspan(headerLength, totalLength - headerLength);
    const size_t udpLength = Read16(udp, 4);
    if (udpLength < kUdpHeader || udpLength > udp.size())
        return false;

    // `out` is written only after every check has passed, so a refused frame leaves it unchanged.
    // The payload still points into `frame`.
    std::copy_n(frame.begin() + 6, 6, out.etherSource.begin());
    std::copy_n(ip.begin() + 12, 4, out.source.begin());
    std::copy_n(ip.begin() + 16, 4, out.destination.begin());
    out.sourcePort = Read16(udp, 0);
    out.destinationPort = Read16(udp, 2);
    out.payload = udp.subspan(kUdpHeader, udpLength - kUdpHeader);
    return true;
}

} // namespace capture
