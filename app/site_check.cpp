/*
 * Matches one pass's devices to plan entries by MAC key and gives each resulting row a state.
 * CheckSite first indexes the pass, then walks the plan and marks the devices it claims, then
 * sorts the unclaimed ones in behind the plan's rows, and counts the states last. The order
 * matters, since the unclaimed devices are known only once the whole plan has been walked. The
 * text helpers at the end read a row through its pointers, so the plan and the devices must still
 * exist.
 */
#include "app/site_check.h"

#include "app/device_selector.h"
#include "base/ipv4_address.h"
#include "base/text.h"

#include <algorithm>
#include <cstdint>
#include <tuple>
#include <unordered_map>

namespace {

char16_t LowerAscii(char16_t c) {
    return c >= u'A' && c <= u'Z' ? static_cast<char16_t>(c - u'A' + u'a') : c;
}

// The length test comes first because std::equal takes its length from `a` alone and would read
// past the end of a shorter `b`.
bool SameModel(std::u16string_view a, std::u16string_view b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char16_t x, char16_t y) {
               return LowerAscii(x) == LowerAscii(y);
           });
}

// Where an unexpected device stands: by the address's number; a text that is no address after
// every address, by its text; then by MAC.
struct UNEXPECTED_ORDER {
    bool noAddress = false;
    uint32_t number = 0;
    const std::u16string* ip = nullptr;
    std::u16string macKey;
    const DEVICE_RECORD* device = nullptr;

    bool operator<(const UNEXPECTED_ORDER& other) const {
        return std::tie(noAddress, number, *ip, macKey) <
               std::tie(other.noAddress, other.number, *other.ip, other.macKey);
    }
};

} // namespace

const char* SiteStateName(SiteState state) {
    switch (state) {
    case SiteState::Ok:
        return "ok";
    case SiteState::Moved:
        return "moved";
    case SiteState::Model:
        return "model";
    case SiteState::Conflict:
        return "conflict";
    case SiteState::Missing:
        return "missing";
    case SiteState::Unexpected:
        break;
    }
    return "unexpected";
}

SITE_CHECK CheckSite(const std::vector<BATCH_ENTRY>& plan, const std::vector<const DEVICE_RECORD*>& pass) {
    // Each device's MAC key once, the first device of each key, and how many devices show each address.
    std::vector<std::u16string> keys;
    keys.reserve(pass.size());
    std::unordered_map<std::u16string, size_t> deviceOfKey;
    deviceOfKey.reserve(pass.size());
    std::unordered_map<std::u16string, size_t> showingAddress;
    showingAddress.reserve(pass.size());
    for (size_t i = 0; i < pass.size(); ++i) {
        keys.push_back(MacKey(pass[i]->GetMac()));
        // try_emplace leaves an existing key alone, so the first device with a MAC keeps it.
        deviceOfKey.try_emplace(keys.back(), i);
        ++showingAddress[pass[i]->strIp];
    }

    SITE_CHECK check;
    check.rows.reserve(plan.size() + pass.size());
    std::vector<bool> planned(pass.size(), false);
    for (const BATCH_ENTRY& entry : plan) {
        SITE_ROW row;
        row.entry = &entry;
        const auto found = deviceOfKey.find(MacKey(entry.mac));
        if (found == deviceOfKey.end()) {
            row.state = SiteState::Missing;
        } else {
            // Two entries with the same MAC both get this device.
            planned[found->second] = true;
            const DEVICE_RECORD& device = *pass[found->second];
            row.device = &device;
            // A shown text that does not parse as an address counts as moved when the entry plans
            // one.
            Octets seen{};
            // The chain runs from the strongest state to the weakest: a device at its planned
            // address is still a conflict when a second device shows the same address text.
            if (showingAddress[device.strIp] > 1)
                row.state = SiteState::Conflict;
            else if (entry.HasPlannedIp() &&
                     !(ParseStrictOctets(std::u16string_view(device.strIp), seen) && seen == entry.ip))
                row.state = SiteState::Moved;
            else if (!entry.model.empty() && !SameModel(entry.model, device.GetModel()))
                row.state = SiteState::Model;
        }
        check.rows.push_back(row);
    }

    std::vector<UNEXPECTED_ORDER> unexpected;
    for (size_t i = 0; i < pass.size(); ++i) {
        if (planned[i])
            continue;
        UNEXPECTED_ORDER order;
        Octets address{};
        order.noAddress = !ParseStrictOctets(std::u16string_view(pass[i]->strIp), address);
        // Texts that are no address share the number 0, so the text itself decides among them.
        order.number = order.noAddress ? 0 : OctetsToNumber(address);
        order.ip = &pass[i]->strIp;
        // The keys are not read after this loop, and the map holds its own copies, so moving them
        // out is fine.
        order.macKey = std::move(keys[i]);
        order.device = pass[i];
        unexpected.push_back(std::move(order));
    }
    std::sort(unexpected.begin(), unexpected.end());
    for (const auto& order : unexpected)
        check.rows.push_back({SiteState::Unexpected, nullptr, order.device});

    for (const SITE_ROW& row : check.rows)
        ++check.counts[static_cast<size_t>(row.state)];
    return check;
}

std::u16string SiteRowMac(const SITE_ROW& row) {
    if (row.device)
        return row.device->GetMac();
    return row.entry ? row.entry->mac : std::u16string();
}

std::u16string PlannedIpText(const SITE_ROW& row) {
    if (!row.entry || !row.entry->HasPlannedIp())
        return {};
    return AsciiToUtf16(FormatOctets(row.entry->ip));
}

std::u16string SeenIpText(const SITE_ROW& row) {
    return row.device ? row.device->strIp : std::u16string();
}
