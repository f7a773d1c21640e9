// The site check, without widgets: one search pass's devices compared with the site plan, keyed by
// MAC (letter case and separators ignored). The CLI's `check`, the window and the site report all
// read its rows and counts.
#pragma once

#include "app/batch_plan.h"
#include "discovery/DEVICE_RECORD.h"

#include <array>
#include <cstddef>
#include <string>
#include <vector>

// One state per plan entry, the first that holds in this order of precedence: Missing (not seen in
// the pass), Conflict (the address it showed is also shown by another device of the pass), Moved
// (the plan gives an ip and the device shows another), Model (the plan gives a model and the
// device's model text differs, ASCII letter case ignored), Ok. A device of the pass that no entry
// plans is Unexpected.
enum class SiteState { Ok, Moved, Model, Conflict, Missing, Unexpected };
inline constexpr size_t kSiteStateCount = 6;

// "ok", "moved", "model", "conflict", "missing", "unexpected": stable names for files and scripts.
const char* SiteStateName(SiteState state);

struct SITE_ROW {
    SiteState state = SiteState::Ok;
    const BATCH_ENTRY* entry = nullptr;    // the plan's entry; null for an unexpected device
    const DEVICE_RECORD* device = nullptr; // the pass's device; null for a missing entry
};

struct SITE_CHECK {
    // One row per plan entry in plan order, then one per unexpected device by ascending address
    // (the addresses' numbers; texts that are no address after them, as text).
    std::vector<SITE_ROW> rows;
    std::array<size_t, kSiteStateCount> counts{}; // rows of each state, indexed by the state

    size_t Count(SiteState state) const { return counts[static_cast<size_t>(state)]; }
    // Every entry is Ok and nothing is unexpected.
    bool AsPlanned() const { return Count(SiteState::Ok) == rows.size(); }
};

// Compares the pass's devices with the plan. The rows point into `plan` and `pass` (the devices
// themselves, not the vector), which must outlive the result. A device of the pass is the entry's
// when its MAC matches; should a second device of the pass answer with the same MAC, written
// differently, the first in pass order is the entry's and the other is unexpected.
SITE_CHECK CheckSite(const std::vector<BATCH_ENTRY>& plan, const std::vector<const DEVICE_RECORD*>& pass);

// The texts of a row, empty where the row has none: the MAC (the device's own text when seen, the
// plan's when missing), the planned address, the address seen.
std::u16string SiteRowMac(const SITE_ROW& row);
std::u16string PlannedIpText(const SITE_ROW& row);
std::u16string SeenIpText(const SITE_ROW& row);
