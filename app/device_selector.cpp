/*
 * Picks rows from the device list by normalised MAC key or by parsed address, and copies each
 * match so the caller can tell none, one and several apart.
 */
#include "app/device_selector.h"

#include "base/ipv4_address.h"
#include "base/text.h"

namespace {

bool SameAddress(std::u16string_view a, std::u16string_view b) {
    Octets left{}, right{};
    // Both texts must parse to be compared as octets; if either fails, only identical text
    // matches.
    if (ParseStrictOctets(a, left) && ParseStrictOctets(b, right))
        return left == right;
    return a == b;
}

} // namespace

std::u16string MacKey(std::u16string_view text) {
    std::u16string key;
    key.reserve(text.size());
    for (char16_t c : text) {
        if (c == u'-' || c == u':')
            continue;
        // Only ASCII A to Z is folded, independent of the locale.
        key.push_back(c >= u'A' && c <= u'Z' ? static_cast<char16_t>(c - u'A' + u'a') : c);
    }
    return key;
}

bool SameMacText(std::u16string_view a, std::u16string_view b) {
    return MacKey(a) == MacKey(b);
}

std::vector<LISTED_DEVICE> MatchListedDevices(const std::vector<LISTED_DEVICE>& rows, std::u16string_view mac,
                                              std::u16string_view at) {
    std::vector<LISTED_DEVICE> matches;
    for (const auto& row : rows) {
        if (!mac.empty() ? SameMacText(row.mac, mac) : SameAddress(row.ip, at))
            matches.push_back(row);
    }
    return matches;
}
