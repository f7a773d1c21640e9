/*
 * Turns journal changes into ordered JSON objects, whose keys keep the order they are written in
 * here, and into a short address text. An entry's settings before and after both go through
 * JournalSettingsJson, so a value that is not known looks the same on either side.
 */
#include "app/journal_json.h"

namespace {

using json = nlohmann::ordered_json;

// A known but empty text gives "", not null, so a reader can tell it from an unknown one.
json Value(const std::optional<std::string>& text) {
    return text ? json(*text) : json(nullptr);
}

} // namespace

nlohmann::ordered_json JournalSettingsJson(const JOURNAL_SETTINGS& s) {
    return {{"mode", Value(s.mode)},        {"ip", Value(s.ip)},     {"mask", Value(s.mask)},
            {"gateway", Value(s.gateway)},  {"dns1", Value(s.dns1)}, {"dns2", Value(s.dns2)},
            {"hostname", Value(s.hostname)}};
}

nlohmann::ordered_json JournalEntryJson(const JOURNAL_ENTRY& entry) {
    return {{"id", entry.id},
            {"time", entry.time},
            {"mac", entry.mac},
            {"name", entry.name},
            {"model", entry.model},
            {"path", entry.path},
            {"before", JournalSettingsJson(entry.before)},
            {"after", JournalSettingsJson(entry.after)},
            {"state", entry.state},
            {"undoes", entry.undoes.empty() ? json(nullptr) : json(entry.undoes)}};
}

std::string JournalAddressText(const JOURNAL_SETTINGS& settings) {
    // The mode is tested first, so a DHCP setting gives "dhcp" even when an address is known too.
    if (settings.mode == "dhcp")
        return "dhcp";
    return settings.ip.value_or("");
}
