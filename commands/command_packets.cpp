/*
 * Builds the request packets and decides which datagrams count as answers to them. Each encoder
 * fills a zeroed local packet and copies it out whole, so fields it skips go out as zero bytes.
 * For the way back, CommandReplySenders lists the addresses an answer may come from,
 * IsCommandAnswer filters a datagram against that list, and ParseCommandReply stores the reply and
 * checks its code.
 */
#include "commands/command_packets.h"

#include "base/text.h"

#include <algorithm>
#include <arpa/inet.h>
#include <array>
#include <string>

namespace wipcf {

namespace {

void PutTag(std::span<uint8_t> packet, Field f, const DEVICE_RECORD& record) {
    const std::array<uint8_t, 2> tag = record.GetDeviceTag();
    WriteBytes(packet, f, tag);
}

bool ParseDotted(const std::string& text, in_addr_t& address) {
    in_addr parsed{};
    if (::inet_pton(AF_INET, text.c_str(), &parsed) != 1)
        return false;
    // Stays in network byte order, like the sender address taken from a socket, so the two compare
    // directly.
    address = parsed.s_addr;
    return true;
}

} // namespace

size_t EncodeAuthRequest(const DEVICE_RECORD& record, std::span<uint8_t> out) {
    namespace L = auth_request;
    // A buffer that is too short is left untouched; the caller can tell because the returned size
    // exceeds out.size().
    if (out.size() < L::kSize)
        return L::kSize;
    std::array<uint8_t, L::kSize> packet{};
    WriteText(packet, L::Magic, kMagic);
    WriteU16(packet, L::Type, kTypeAuthRequest);
    PutTag(packet, L::DeviceTag, record);
    // The record keeps at most 29 bytes of each text, so both fields always end in zero bytes.
    WriteText(packet, L::User, Utf16ToUtf8(record.GetLoginUser()));
    WriteText(packet, L::Password, Utf16ToUtf8(record.GetLoginPassword()));
    std::copy(packet.begin(), packet.end(), out.begin());
    return L::kSize;
}

size_t EncodeNetworkRequest(const DEVICE_RECORD& record, std::span<uint8_t> out) {
    namespace L = network_request;
    if (out.size() < L::kSize)
        return L::kSize;
    std::array<uint8_t, L::kSize> packet{};
    WriteText(packet, L::Magic, kMagic);
    WriteU16(packet, L::Type, kTypeNetworkRequest);
    PutTag(packet, L::DeviceTag, record);
    const uint16_t dhcp = record.GetNetConfigDhcp();
    WriteU16(packet, L::Dhcp, dhcp);
    // With DHCP the address fields go out empty, whatever the record still holds from earlier.
    if (dhcp != L::kDhcpOn) {
        for (const Field f : {L::Ip, L::Mask, L::Gateway, L::Dns1, L::Dns2})
            WriteText(packet, f, record.GetNetConfigText(f));
    }
    std::copy(packet.begin(), packet.end(), out.begin());
    return L::kSize;
}

std::vector<in_addr_t> CommandReplySenders(const DEVICE_RECORD& record, bool includeNewAddress) {
    std::vector<in_addr_t> senders;
    in_addr_t address = 0;
    if (ParseDotted(Utf16ToUtf8(record.strIp), address))
        senders.push_back(address);
    // A static change from one address to another gives two entries, and one that keeps the
    // address gives one. Under DHCP the record cannot name the new address, so strIp alone counts.
    // If nothing parses, the list is empty and IsCommandAnswer rejects every datagram.
    if (includeNewAddress && record.GetNetConfigDhcp() == network_request::kDhcpOff &&
        ParseDotted(record.GetNetConfigText(network_request::Ip), address) &&
        std::find(senders.begin(), senders.end(), address) == senders.end())
        senders.push_back(address);
    return senders;
}

bool IsCommandAnswer(std::span<const uint8_t> datagram, in_addr_t sender,
                     std::span<const in_addr_t> senders) {
    if (std::find(senders.begin(), senders.end(), sender) == senders.end())
        return false;
    const std::string_view magic(kMagic);
    // The size test comes first, so std::equal never reads past the end of a short datagram.
    if (datagram.size() >= magic.size() && std::equal(magic.begin(), magic.end(), datagram.begin()))
        return false;
    // The same device may also be answering a search, so a matching sender is not enough.
    return !IsSearchReply(datagram);
}

bool ParseCommandReply(std::span<const uint8_t> datagram, uint16_t successCode, PACKET_IMAGE<128>& status) {
    status.bytes.fill(0);
    // A short datagram leaves the status all zero, so its code reads as 0 and fails against any
    // nonzero successCode. Bytes beyond kSize are dropped.
    if (datagram.size() >= command_reply::kSize)
        std::copy_n(datagram.begin(), command_reply::kSize, status.bytes.begin());
    return ReadU16(status.span(), command_reply::Code) == successCode;
}

} // namespace wipcf
