// The device commands on the wire: the two requests the host multicasts (AUTH_REQUEST and
// NETWORK_REQUEST, 128 bytes each) and the rule by which a datagram counts as the device's
// COMMAND_REPLY.
#pragma once

#include "discovery/DEVICE_RECORD.h"

#include <cstddef>
#include <cstdint>
#include <netinet/in.h>
#include <span>
#include <vector>

namespace wipcf {

// Status codes of a COMMAND_REPLY that mean success.
inline constexpr uint16_t kAuthAccepted = 3;
inline constexpr uint16_t kNetworkAccepted = 7;

// The authentication request for the record's device: its tag from the kept search reply and the
// user name and password of its Login block, each as UTF-8 in a zero-filled 54-byte field. Writes the
// 128 bytes only when `out` holds at least 128; always returns 128.
size_t EncodeAuthRequest(const DEVICE_RECORD& record, std::span<uint8_t> out);

// The network-configuration request for the record's device: its tag, the NetConfig DHCP flag and,
// unless that flag is 1, the five dotted texts of NetConfig. Writes the 128 bytes only when `out`
// holds at least 128; always returns 128.
size_t EncodeNetworkRequest(const DEVICE_RECORD& record, std::span<uint8_t> out);

// The addresses a command's answer may come from: the device's own address (the record's IP text)
// and, when `includeNewAddress`, the static address the record's NetConfig moves it to. Texts that
// are no dotted IPv4 address give nothing. In network byte order, as in sockaddr_in.
std::vector<in_addr_t> CommandReplySenders(const DEVICE_RECORD& record, bool includeNewAddress);

// Whether a datagram is the device's answer at all: it must come from one of `senders` and must be
// neither a request of the protocol (a datagram starting with the magic, as another computer's
// command or search would) nor a search reply. Anything else is ignored and listening goes on.
bool IsCommandAnswer(std::span<const uint8_t> datagram, in_addr_t sender, std::span<const in_addr_t> senders);

// Reads an answer as a COMMAND_REPLY into `status` (the record's Status block): the first 128 bytes
// of the datagram, or a zeroed reply (code 0, empty text) when it is shorter. True exactly when the
// code equals `successCode`.
bool ParseCommandReply(std::span<const uint8_t> datagram, uint16_t successCode, PACKET_IMAGE<128>& status);

} // namespace wipcf
