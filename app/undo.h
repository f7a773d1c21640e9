// Undoing a journaled change: the settings that give a device back what it had before, and the
// checks that keep an undo from overwriting a later change or a device that has moved since.
#pragma once

#include "app/journal.h"
#include "app/network_settings.h"

#include <optional>
#include <string>
#include <vector>

struct UNDO_VALUES {
    NETWORK_VALUES values;      // the entry's `before`; a null mode means static, null DNS servers empty
    bool hostNameKnown = false; // else the host name the device shows now is kept
    // Values a static address needs that neither the entry nor the caller gave (a device moved by
    // multicast shows only its address).
    bool needsIp = false;
    bool needsMask = false;
    bool needsGateway = false;
    bool Complete() const { return !needsIp && !needsMask && !needsGateway; }
};
// `mask` and `gateway`, when given, replace the entry's.
UNDO_VALUES UndoValues(const JOURNAL_SETTINGS& before, const std::optional<Octets>& mask,
                       const std::optional<Octets>& gateway);

// No later change of the same device is in `journal` (the whole journal, oldest first).
bool IsNewestChange(const std::vector<JOURNAL_ENTRY>& journal, const JOURNAL_ENTRY& entry);
// The device, seen at `seenIp`, shows the address the change gave it; a change to DHCP only needs the
// device to be seen.
bool ShowsChangedAddress(const JOURNAL_ENTRY& entry, const std::u16string& seenIp);
