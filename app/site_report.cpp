/*
 * Fills the report model from a search pass, an optional plan and the journal, and formats times
 * as text. AddPass runs the site check and turns its rows into devices, missing entries,
 * unexpected MACs and counts. AddChanges then filters changes by the MACs of those devices and of
 * the plan, so it has to run after AddPass. Both clear the lists they fill, so a second call
 * replaces the earlier result.
 */
#include "app/site_report.h"

#include "app/device_selector.h"
#include "app/journal.h"
#include "app/site_check.h"
#include "base/text.h"

#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <unordered_map>
#include <unordered_set>

// Only the sizes are compared here. AddPass copies the counts by index, so the names must also
// stay in the order of the SiteState values.
static_assert(kReportStates.size() == kSiteStateCount, "the report counts every state of the check");

namespace {

// Milliseconds are cut off. False means the time could not be converted, and `local` must not be
// used then.
bool LocalTime(int64_t msSinceEpoch, std::tm& local) {
    const std::time_t seconds = static_cast<std::time_t>(msSinceEpoch / 1000);
    return ::localtime_r(&seconds, &local) != nullptr;
}

std::string PlannedIp(const BATCH_ENTRY& entry) {
    return entry.HasPlannedIp() ? FormatOctets(entry.ip) : std::string();
}

} // namespace

std::string IsoLocal(int64_t msSinceEpoch) {
    std::tm local{};
    if (msSinceEpoch == 0 || !LocalTime(msSinceEpoch, local))
        return {};
    char text[40];
    const size_t length = std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%S", &local);
    // Offsets stay within a day, so hours and minutes take two digits each.
    const int offset = static_cast<int>(std::labs(local.tm_gmtoff) / 60 % (24 * 60));
    char zone[16];
    // The sign is printed apart from the magnitude: an offset of -12600 seconds gives 210 minutes
    // and so "-03:30".
    std::snprintf(zone, sizeof zone, "%c%02d:%02d", local.tm_gmtoff < 0 ? '-' : '+', offset / 60,
                  offset % 60);
    return std::string(text, length) + zone;
}

std::string LocalDisplayTime(int64_t msSinceEpoch) {
    std::tm local{};
    if (msSinceEpoch == 0 || !LocalTime(msSinceEpoch, local))
        return {};
    char text[32];
    return std::string(text, std::strftime(text, sizeof text, "%Y-%m-%d %H:%M:%S", &local));
}

void AddPass(SITE_REPORT& report, const REPORT_PASS& pass, const std::vector<BATCH_ENTRY>* plan) {
    // Keyed by pointer, which works because the check's rows carry the same record pointers as the
    // pass.
    std::unordered_map<const DEVICE_RECORD*, const EXPORT_ROW*> rowOf;
    for (size_t i = 0; i < pass.rows.size() && i < pass.records.size(); ++i)
        rowOf.emplace(pass.records[i], &pass.rows[i]);
    // Without a plan every device is "unexpected" to the check, which orders them by address: the
    // same order the report wants, without states.
    static const std::vector<BATCH_ENTRY> kNoPlan;
    const SITE_CHECK check = CheckSite(plan ? *plan : kNoPlan, pass.records);
    report.planned = plan != nullptr;
    report.devices.clear();
    report.missing.clear();
    report.unexpected.clear();
    for (const SITE_ROW& row : check.rows) {
        // A row without a device comes from a plan entry, so `row.entry` can be dereferenced here.
        if (!row.device) {
            report.missing.push_back({Utf16ToUtf8(SiteRowMac(row)), Utf16ToUtf8(row.entry->label),
                                      Utf16ToUtf8(row.entry->location), PlannedIp(*row.entry),
                                      Utf16ToUtf8(row.entry->model)});
            continue;
        }
        const auto seen = rowOf.find(row.device);
        if (seen == rowOf.end())
            continue;
        REPORT_DEVICE device;
        device.seen = *seen->second;
        if (report.planned) {
            device.state = SiteStateName(row.state);
            if (row.entry) {
                device.label = Utf16ToUtf8(row.entry->label);
                device.location = Utf16ToUtf8(row.entry->location);
                device.plannedIp = PlannedIp(*row.entry);
            } else {
                report.unexpected.push_back(device.seen.mac);
            }
        }
        report.devices.push_back(std::move(device));
    }
    // Without a plan the check has counted every device as unexpected, so zeros are stored
    // instead.
    for (size_t i = 0; i < kReportStates.size(); ++i)
        report.counts[i] = report.planned ? check.counts[i] : 0;
}

namespace {

// Filled by position, so the order here must match the members of REPORT_SETTINGS.
REPORT_SETTINGS ReportSettings(const JOURNAL_SETTINGS& s) {
    return {s.mode, s.ip, s.mask, s.gateway, s.dns1, s.dns2, s.hostname};
}

} // namespace

std::vector<REPORT_CHANGE> ReportChanges(const std::vector<JOURNAL_ENTRY>& entries) {
    std::vector<REPORT_CHANGE> changes;
    changes.reserve(entries.size());
    for (const JOURNAL_ENTRY& e : entries)
        changes.push_back({e.id, e.time, e.mac, e.name, e.model, e.path, ReportSettings(e.before),
                           ReportSettings(e.after), e.state, e.undoes});
    return changes;
}

void AddChanges(SITE_REPORT& report, const std::vector<REPORT_CHANGE>& changes,
                const std::vector<BATCH_ENTRY>* plan) {
    std::unordered_set<std::u16string> site;
    for (const REPORT_DEVICE& device : report.devices)
        site.insert(MacKey(Utf8ToUtf16(device.seen.mac)));
    // The plan's MACs are added too, so a change to a planned device that did not answer is kept.
    if (plan)
        for (const BATCH_ENTRY& entry : *plan)
            site.insert(MacKey(entry.mac));
    // `changes` must not be the report's own list, which is emptied here before the loop reads it.
    report.changes.clear();
    for (const REPORT_CHANGE& change : changes)
        if (site.contains(MacKey(Utf8ToUtf16(change.mac))))
            report.changes.push_back(change);
}
