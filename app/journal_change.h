// What the journal records of a change that a Setting flow sends: the device, its settings before
// (as far as they are known) and after, and what a web write's result says of the change.
#pragma once

#include "app/device_flows.h"
#include "app/journal.h"
#include "app/network_settings.h"
#include "discovery/DEVICE_RECORD.h"

// The device's settings before a change: what the flow read from its web interface, else only the
// address it answered the search with. `opening` is null when nothing was read.
JOURNAL_SETTINGS SettingsBefore(const DEVICE_RECORD& device, const SETTINGS_OPENING* opening);
// The settings a change sends. A change to DHCP sends no addresses; the multicast command sends no
// host name.
JOURNAL_SETTINGS SettingsAfter(const NETWORK_VALUES& values, JournalPath path);
JOURNAL_CHANGE DescribeChange(const DEVICE_RECORD& device, const SETTINGS_OPENING* opening,
                              const NETWORK_VALUES& values, JournalPath path);

// A web write's result for the journal: the device answered (written); it timed out or was cancelled
// while the request was out (no-answer); it failed before the device took it (not-sent).
JournalOutcome WebWriteOutcome(int cgiResult);
