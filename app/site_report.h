// The handover report's content: what was on the cable (one search pass), what was planned (a site
// plan, checked against the pass), and what was changed (the journal since a time), with the facts
// of the visit. One model for every output form; the writers (HTML, JSON) only lay it out. Texts
// are UTF-8 as they came from the device, the plan or the user: each writer makes them safe for
// its own form.
#pragma once

#include "app/batch_plan.h"
#include "app/device_export.h"
#include "discovery/DEVICE_RECORD.h"

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

struct JOURNAL_ENTRY;

// An adapter the pass searched through.
struct REPORT_ADAPTER {
    std::string name, ip, mask;
};

// A device of the pass, with its plan entry when a plan names it.
struct REPORT_DEVICE {
    EXPORT_ROW seen;             // File > Export's fields
    std::string label, location; // from the plan
    std::string plannedIp;       // from the plan
    std::string state;           // the check's state name; empty without a plan
};

// A plan entry whose device did not answer.
struct REPORT_MISSING {
    std::string mac, label, location, plannedIp, plannedModel;
};

// Network settings before or after a change; a value that was not known is absent.
struct REPORT_SETTINGS {
    std::optional<std::string> mode, ip, mask, gateway, dns1, dns2, hostname;
};

// A change from the journal, with its outcome.
struct REPORT_CHANGE {
    std::string id, time; // time: ISO 8601 UTC, as journaled
    std::string mac, name, model, path;
    REPORT_SETTINGS before, after;
    std::string state;  // the outcome, "unknown" when none was journaled
    std::string undoes; // the id of the change this one undoes; empty for a plain change
};

// The check's states in the order the summary counts them, by their names.
inline constexpr std::array<const char*, 6> kReportStates = {"ok",       "moved",   "model",
                                                             "conflict", "missing", "unexpected"};

struct SITE_REPORT {
    std::string title;
    int64_t madeMs = 0; // milliseconds since the epoch
    std::string host;   // this computer's host name
    std::vector<REPORT_ADAPTER> adapters;
    bool planned = false;               // a plan was given: states, missing and unexpected mean something
    std::vector<REPORT_DEVICE> devices; // plan order, then the others by ascending address
    std::vector<REPORT_MISSING> missing;
    std::vector<std::string> unexpected; // MACs, as the devices give them
    int64_t changesSinceMs = 0;
    std::vector<REPORT_CHANGE> changes;                // oldest first; only devices of this site
    std::array<size_t, kReportStates.size()> counts{}; // by kReportStates; with a plan only
};

// The devices of one search pass: each as File > Export writes it, and its record (for the check),
// in the same order.
struct REPORT_PASS {
    std::vector<EXPORT_ROW> rows;
    std::vector<const DEVICE_RECORD*> records;
};

// Fills the report's devices, and with a plan its states, missing and unexpected devices and the
// counts: the plan's entries in plan order, then the devices no entry plans by ascending address;
// without a plan every device by ascending address (the numbers; texts that are no address after
// them).
void AddPass(SITE_REPORT& report, const REPORT_PASS& pass, const std::vector<BATCH_ENTRY>* plan);

// Keeps the changes of this site's devices, whose MAC (case and separators ignored) is a device of
// the report or an entry of the plan: another customer's devices changed the same day stay out.
// The journal's changes as the report lists them, in the same order.
std::vector<REPORT_CHANGE> ReportChanges(const std::vector<JOURNAL_ENTRY>& entries);

void AddChanges(SITE_REPORT& report, const std::vector<REPORT_CHANGE>& changes,
                const std::vector<BATCH_ENTRY>* plan);

// ISO 8601 in local time with its offset: "2026-12-16T12:05:09+01:00"; empty for 0.
std::string IsoLocal(int64_t msSinceEpoch);
// Local time for people to read: "2026-12-16 12:05:09"; empty for 0.
std::string LocalDisplayTime(int64_t msSinceEpoch);
