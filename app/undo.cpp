#include "app/undo.h"

#include "app/device_selector.h"
#include "base/text.h"

namespace {

// A value of the entry as an address; nothing when it is null or not an address.
std::optional<Octets> AddressOf(const std::optional<std::string>& text) {
    Octets octets{};
    if (!text || !ParseStrictOctets(*text, octets))
        return std::nullopt;
    return octets;
}

} // namespace

UNDO_VALUES UndoValues(const JOURNAL_SETTINGS& before, const std::optional<Octets>& mask,
                       const std::optional<Octets>& gateway) {
    UNDO_VALUES undo;
    undo.values.dhcp = before.mode == "dhcp";
    if (before.hostname) {
        undo.values.hostName = Utf8ToUtf16(*before.hostname);
        undo.hostNameKnown = true;
    }
    const std::optional<Octets> ip = AddressOf(before.ip);
    const std::optional<Octets> oldMask = mask ? mask : AddressOf(before.mask);
    // 0.0.0.0 is a device without a gateway, which the device's rules would not take back: the
    // gateway to give is asked for, as when none was recorded.
    std::optional<Octets> oldGateway = gateway ? gateway : AddressOf(before.gateway);
    if (oldGateway == Octets{})
        oldGateway.reset();
    undo.values.ip = ip.value_or(Octets{});
    undo.values.mask = oldMask.value_or(Octets{});
    undo.values.gateway = oldGateway.value_or(Octets{});
    undo.values.dns1 = AddressOf(before.dns1).value_or(Octets{});
    undo.values.dns2 = AddressOf(before.dns2).value_or(Octets{});
    if (!undo.values.dhcp) {
        undo.needsIp = !ip;
        undo.needsMask = !oldMask;
        undo.needsGateway = !oldGateway;
    }
    return undo;
}

bool IsNewestChange(const std::vector<JOURNAL_ENTRY>& journal, const JOURNAL_ENTRY& entry) {
    bool later = false;
    for (const auto& other : journal) {
        if (other.id == entry.id)
            later = true;
        else if (later && SameMacText(Utf8ToUtf16(other.mac), Utf8ToUtf16(entry.mac)))
            return false;
    }
    return true;
}

bool ShowsChangedAddress(const JOURNAL_ENTRY& entry, const std::u16string& seenIp) {
    if (entry.after.mode == "dhcp")
        return true;
    const std::optional<Octets> changed = AddressOf(entry.after.ip);
    Octets seen{};
    return changed && ParseStrictOctets(std::u16string_view(seenIp), seen) && seen == *changed;
}
