// The journal's changes as data for `tovanix-cli journal --json` and the reports that include them.
#pragma once

#include "app/journal.h"

#include <nlohmann/json.hpp>

// {"mode", "ip", "mask", "gateway", "dns1", "dns2", "hostname"}, a value not known as null.
nlohmann::ordered_json JournalSettingsJson(const JOURNAL_SETTINGS& settings);

// {"id", "time", "mac", "name", "model", "path", "before", "after", "state", "undoes"}: unknown
// values and a missing "undoes" are null.
nlohmann::ordered_json JournalEntryJson(const JOURNAL_ENTRY& entry);

// The address a change left or gave, for one column of a table: "dhcp" for a change to or from
// DHCP, the address when known, else empty.
std::string JournalAddressText(const JOURNAL_SETTINGS& settings);
