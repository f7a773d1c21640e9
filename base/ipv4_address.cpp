/*
 * Converts IPv4 addresses between text, four octets and a 32-bit number. There are two parsers: a
 * lenient one that always returns octets, and a strict one that accepts only complete dotted
 * notation. Each is a template shared by the narrow and UTF-16 overloads.
 */
#include "base/ipv4_address.h"

#include "base/text.h"

#include <cstdio>

namespace {

template <typename Char> Octets ParseOctetsImpl(std::basic_string_view<Char> text) {
    Octets o{};
    const auto parts = SplitDots(text);
    // Missing parts stay 0 and parts after the fourth are ignored; a part read as 300 is masked to
    // 44.
    for (size_t i = 0; i < parts.size() && i < 4; ++i)
        o[i] = LeadingNumber(parts[i]) & 0xFF;
    return o;
}

template <typename Char> bool ParseStrictImpl(std::basic_string_view<Char> text, Octets& out) {
    Octets parsed{};
    size_t part = 0;
    size_t digits = 0;
    int32_t value = 0;
    for (const Char c : text) {
        if (c == '.') {
            if (digits == 0 || part == 3)
                return false;
            parsed[part++] = value;
            digits = 0;
            value = 0;
        } else if (c >= '0' && c <= '9') {
            // Refuses a leading zero: "0" is accepted, "01" is not.
            if (digits == 1 && value == 0)
                return false;
            value = value * 10 + static_cast<int32_t>(c - '0');
            // Checking after every digit also keeps value from overflowing on long input.
            if (++digits > 3 || value > 255)
                return false;
        } else {
            return false;
        }
    }
    // The last part has no dot after it, so it is checked and stored here; "1.2.3" and "1.2.3."
    // both fail.
    if (digits == 0 || part != 3)
        return false;
    parsed[3] = value;
    out = parsed;
    return true;
}

} // namespace

std::string FormatOctets(const Octets& o) {
    char buf[48];
    std::snprintf(buf, sizeof buf, "%d.%d.%d.%d", o[0], o[1], o[2], o[3]);
    return buf;
}

Octets ParseOctets(std::u16string_view text) {
    return ParseOctetsImpl(text);
}
Octets ParseOctets(std::string_view text) {
    return ParseOctetsImpl(text);
}

bool ParseStrictOctets(std::string_view text, Octets& out) {
    return ParseStrictImpl(text, out);
}
bool ParseStrictOctets(std::u16string_view text, Octets& out) {
    return ParseStrictImpl(text, out);
}

uint32_t OctetsToNumber(const Octets& o) {
    return (static_cast<uint32_t>(o[0]) << 24) | (static_cast<uint32_t>(o[1]) << 16) |
           (static_cast<uint32_t>(o[2]) << 8) | static_cast<uint32_t>(o[3]);
}

Octets OctetsFromNumber(uint32_t n) {
    return {static_cast<int32_t>(n >> 24), static_cast<int32_t>((n >> 16) & 0xFF),
            static_cast<int32_t>((n >> 8) & 0xFF), static_cast<int32_t>(n & 0xFF)};
}
