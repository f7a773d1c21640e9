// The IPv4 address as every layer holds it: four numbers, each 0..255, in the order they are written.
//
// Two readings of a dotted text, one per kind of text:
// - ParseStrictOctets for what a person types or names (command-line options, plan files, a device
//   selector, the address a browser URL is built from): exactly four decimal numbers 0..255 with
//   nothing around them. A text it refuses is an error to report, never a guess.
// - ParseOctets, the address editor's reading, for texts that fill the Network page or stand in for
//   an address the program already holds (a device's reply or web answer, an adapter's address): it
//   never fails, and shows what the editor shows for the same text.
// Two readings stay where they are, each written down with its function: the local address's numbers
// (GetLocalAddressOctets, as written, fewer pieces write fewer numbers) and the same-subnet test's
// reading of a device's text (SharesFirstThree). The sockets in discovery/ and commands/ keep
// in_addr_t in network order where they compare with a datagram's sender.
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
// The strict reading: four dot-separated decimal numbers 0..255, each one to three digits without a
// leading zero (a leading zero reads as octal to some tools), nothing else (no spaces, no NUL, no
// non-ASCII). `out` is written only on success.
bool ParseStrictOctets(std::string_view text, Octets& out);
bool ParseStrictOctets(std::u16string_view text, Octets& out);
// The address as one number, first octet highest: for ranges, ordering and masks.
uint32_t OctetsToNumber(const Octets& o);
Octets OctetsFromNumber(uint32_t n);
