#include "base/ipv4_address.h"

#include "base/text.h"

#include <cstdio>

namespace {

template <typename Char> Octets ParseOctetsImpl(std::basic_string_view<Char> text) {
    Octets o{};
    const auto parts = SplitDots(text);
    for (size_t i = 0; i < parts.size() && i < 4; ++i)
        o[i] = LeadingNumber(parts[i]) & 0xFF;
    return o;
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
