/*
 * Builds the search request and reads fields out of replies, each field given as an offset and a
 * width. The read and write helpers share one bounds check: a field that does not fit reads as 0
 * or empty text, and a write to it is dropped without a report. EncodeSearchRequest assembles the
 * packet through these helpers, while IsSearchReply and ReadWebPort use them on received bytes.
 */
#include "discovery/packets.h"

#include "base/text.h"

#include <algorithm>
#include <cstring>

namespace wipcf {

namespace {
bool Fits(size_t size, Field f) {
    // The offset is compared first so the subtraction cannot wrap: with size 10, offset 8 and
    // width 4, only 2 bytes are left and the field is refused.
    return f.offset <= size && f.width <= size - f.offset;
}
} // namespace

uint16_t ReadU16(std::span<const uint8_t> bytes, Field f) {
    if (f.width != 2 || !Fits(bytes.size(), f))
        return 0;
    // Low byte first: the bytes 0x34 0x12 give 0x1234.
    return static_cast<uint16_t>(bytes[f.offset] | (bytes[f.offset + 1] << 8));
}

void WriteU16(std::span<uint8_t> bytes, Field f, uint16_t value) {
    if (f.width != 2 || !Fits(bytes.size(), f))
        return;
    bytes[f.offset] = static_cast<uint8_t>(value & 0xFF);
    bytes[f.offset + 1] = static_cast<uint8_t>(value >> 8);
}

std::string ReadText(std::span<const uint8_t> bytes, Field f) {
    if (!Fits(bytes.size(), f))
        return {};
    const auto* begin = bytes.data() + f.offset;
    // Without a NUL the text runs to the end of the field, so a completely filled field is read
    // whole.
    const auto* end = std::find(begin, begin + f.width, uint8_t{0});
    return std::string(reinterpret_cast<const char*>(begin), static_cast<size_t>(end - begin));
}

void WriteText(std::span<uint8_t> bytes, Field f, std::string_view text) {
    if (!Fits(bytes.size(), f))
        return;
    const size_t n = std::min(text.size(), f.width);
    std::memcpy(bytes.data() + f.offset, text.data(), n);
    // Clears what an earlier, longer text left behind; a text as wide as the field gets no
    // terminating NUL.
    std::memset(bytes.data() + f.offset + n, 0, f.width - n);
}

void WriteBytes(std::span<uint8_t> bytes, Field f, std::span<const uint8_t> value) {
    if (!Fits(bytes.size(), f))
        return;
    const size_t n = std::min(value.size(), f.width);
    std::memcpy(bytes.data() + f.offset, value.data(), n);
    std::memset(bytes.data() + f.offset + n, 0, f.width - n);
}

bool PackIPv4(std::string_view text, std::array<uint8_t, 4>& out) {
    if (text.size() > 15)
        return false;
    const auto parts = SplitDots(text);
    if (parts.size() != 4)
        return false;
    std::array<uint8_t, 4> packed{};
    for (size_t i = 0; i < 4; ++i) {
        if (parts[i].size() > 3)
            return false;
        packed[i] = static_cast<uint8_t>(LeadingNumber(parts[i]) & 0xFF);
    }
    // Assigned only once all four parts have passed, so a refused text leaves `out` as it was.
    out = packed;
    return true;
}

size_t EncodeSearchRequest(const SearchRequestFields& adapter, std::span<uint8_t> out) {
    namespace L = search_request;
    // The return value is the same as on success, so the caller must compare it with its buffer
    // size to know whether anything was written.
    if (out.size() < L::kSize)
        return L::kSize;
    std::array<uint8_t, L::kSize> packet{};
    WriteText(packet, L::Magic, kMagic);
    WriteU16(packet, L::Type, kTypeSearchRequest);
    packet[L::Dhcp.offset] = static_cast<uint8_t>(adapter.nDhcpEnabled & 0xFF);
    const std::pair<Field, std::string_view> addresses[] = {
        {L::Address, adapter.address}, {L::SubnetMask, adapter.subnetMask},
        {L::Gateway, adapter.gateway}, {L::Dns1, adapter.dns1},
        {L::Dns2, adapter.dns2},
    };
    for (const auto& [field, dotted] : addresses) {
        std::array<uint8_t, 4> packed{};
        // An address that cannot be packed leaves its field zero, and the request is still built.
        if (PackIPv4(dotted, packed))
            WriteBytes(packet, field, packed);
    }
    std::copy(packet.begin(), packet.end(), out.begin());
    return L::kSize;
}

bool IsSearchReply(std::span<const uint8_t> datagram) {
    if (datagram.size() < search_reply::kSize)
        return false;
    // Longer datagrams pass too; the type is read from the fixed-size front part.
    return ReadU16(datagram.first(search_reply::kSize), search_reply::Type) == kTypeSearchReply;
}

int32_t ReadWebPort(std::span<const uint8_t> reply) {
    std::string text = ReadText(reply, search_reply::PortText);
    // Cut before the conversion, so characters beyond the digit limit cannot change the port.
    if (text.size() > search_reply::kPortDigits)
        text.resize(search_reply::kPortDigits);
    const int32_t port = LeadingNumber(text);
    return port == 0 ? 80 : port;
}

} // namespace wipcf
