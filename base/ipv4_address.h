// The IPv4 address as every layer holds it: four numbers, each 0..255, in the order they are written.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

// Four numbers of an address as the address editor holds them, each 0..255.
using Octets = std::array<int32_t, 4>;

// "%d.%d.%d.%d"
std::string FormatOctets(const Octets& o);
// The editor's reading of a dotted text: pieces split at dots (empty ones skipped), each read by the
// leading-number rule and reduced to 8 bits, missing pieces 0, pieces after the fourth ignored.
Octets ParseOctets(std::u16string_view text);
Octets ParseOctets(std::string_view text);
