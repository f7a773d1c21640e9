// tovanix-cli check: one whole search pass compared with a site plan. Each plan entry gets its state,
// and every device that no entry plans is listed as unexpected; the exit code says whether the
// site is as planned.
#include "app/site_check.h"
#include "base/text.h"
#include "cli/commands.h"
#include "cli/device_access.h"
#include "cli/plan_file.h"
#include "cli/printable.h"

#include <algorithm>
#include <cstdio>
#include <memory>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

namespace {

// Compares the devices one search pass finds with a plan file and prints the outcome. RunCheck
// reads the plan before searching, so a plan that cannot be read ends the command early. It then
// gathers the pass's records and gives them to CheckSite with the plan. The rows that come back go
// to PrintJson or PrintLines, which read both sides of a row through TextOf and DeviceText. The
// states are counted for a summary on standard error, and the exit code follows from the same
// result.
struct CheckOptions {
    DEVICE_OPTIONS device; // pass length, brands, trace
    std::string plan;
    bool json = false;
};

// Sets the order of the counts in the JSON and in the summary. A state missing from this list
// would still show in the rows but would be left out of both.
constexpr SiteState kStates[] = {SiteState::Ok,       SiteState::Moved,   SiteState::Model,
                                 SiteState::Conflict, SiteState::Missing, SiteState::Unexpected};

// A row for an unplanned device has no entry; its plan columns become empty text, so callers need
// no null check.
std::u16string TextOf(const SITE_ROW& row, std::u16string BATCH_ENTRY::*field) {
    return row.entry ? row.entry->*field : std::u16string();
}

// The counterpart for the device side, empty when the row has no device. It takes a getter and not
// a field, because the record gives these texts through methods.
std::u16string DeviceText(const SITE_ROW& row, std::u16string (DEVICE_RECORD::*get)() const) {
    return row.device ? (row.device->*get)() : std::u16string();
}

void PrintJson(const SITE_CHECK& check) {
    auto devices = nlohmann::ordered_json::array();
    for (const SITE_ROW& row : check.rows)
        devices.push_back({{"state", SiteStateName(row.state)},
                           {"mac", Utf16ToUtf8(SiteRowMac(row))},
                           {"label", Utf16ToUtf8(TextOf(row, &BATCH_ENTRY::label))},
                           {"location", Utf16ToUtf8(TextOf(row, &BATCH_ENTRY::location))},
                           {"planned_ip", Utf16ToUtf8(PlannedIpText(row))},
                           {"seen_ip", Utf16ToUtf8(SeenIpText(row))},
                           {"name", Utf16ToUtf8(DeviceText(row, &DEVICE_RECORD::GetName))},
                           {"planned_model", Utf16ToUtf8(TextOf(row, &BATCH_ENTRY::model))},
                           {"seen_model", Utf16ToUtf8(DeviceText(row, &DEVICE_RECORD::GetModel))},
                           {"brand", Utf16ToUtf8(DeviceText(row, &DEVICE_RECORD::GetBrandText))}});
    auto counts = nlohmann::ordered_json::object();
    // States that no row has are written too, with a count of 0, so a reader of the JSON finds the
    // same keys each time.
    for (const SiteState state : kStates)
        counts[SiteStateName(state)] = check.Count(state);
    const nlohmann::ordered_json out = {{"devices", devices}, {"counts", counts}};
    // Texts from devices and plans: bytes that are not UTF-8 become U+FFFD, never an abort.
    std::printf("%s\n", out.dump(2, ' ', false, nlohmann::ordered_json::error_handler_t::replace).c_str());
}

// A shorter form than the JSON: location, planned model and brand are left out, and the last
// column is the model seen. Printable keeps control characters in device and plan texts from
// upsetting the tab-separated columns.
void PrintLines(const SITE_CHECK& check) {
    for (const SITE_ROW& row : check.rows)
        std::printf("%s\t%s\t%s\t%s\t%s\t%s\t%s\n", SiteStateName(row.state),
                    Printable(SiteRowMac(row)).c_str(), Printable(TextOf(row, &BATCH_ENTRY::label)).c_str(),
                    Printable(PlannedIpText(row)).c_str(), Printable(SeenIpText(row)).c_str(),
                    Printable(DeviceText(row, &DEVICE_RECORD::GetName)).c_str(),
                    Printable(DeviceText(row, &DEVICE_RECORD::GetModel)).c_str());
}

int RunCheck(const CheckOptions& options) {
    std::vector<BATCH_ENTRY> plan;
    if (const int rc = ReadPlanFile(options.plan, plan); rc != kExitOk)
        return rc;

    if (const int rc = CheckAdapterOption(options.device.adapters); rc != kExitOk)
        return rc;
    // The records collected below are pointers into this pass's table, and the check's rows are
    // read until the end of the function, so the pass has to stay in scope that long.
    CDevicePass pass(options.device);
    pass.Search();
    if (!pass.Problem().empty()) {
        // A pass that could not listen saw nothing: every planned device would read as missing.
        std::fprintf(stderr, "tovanix-cli: %s\n", pass.Problem().c_str());
        return kExitFailed;
    }
    // One record per MAC: the table holds one for a MAC that several devices answered with.
    std::vector<const DEVICE_RECORD*> devices;
    // Two rows with the same MAC find the same record, so comparing pointers is enough to keep it
    // from being listed twice. A row whose MAC is not in the table is skipped.
    for (const auto& row : pass.Rows()) {
        DEVICE_RECORD* record = nullptr;
        if (pass.Context().m_pDeviceTable->Find(row.mac, record) &&
            std::find(devices.begin(), devices.end(), record) == devices.end())
            devices.push_back(record);
    }

    const SITE_CHECK check = CheckSite(plan, devices);
    if (options.json)
        PrintJson(check);
    else
        PrintLines(check);
    std::string summary;
    // The separator is added only once the summary has text, so there is none before the first
    // state.
    for (const SiteState state : kStates)
        summary += (summary.empty() ? "" : ", ") + std::string(SiteStateName(state)) + " " +
                   std::to_string(check.Count(state));
    std::fprintf(stderr, "tovanix-cli: %s\n", summary.c_str());
    // A difference of whatever kind gives kExitNotFound, not only a missing device; kExitFailed is
    // kept for a pass that could not run.
    return check.AsPlanned() ? kExitOk : kExitNotFound;
}

} // namespace

Subcommand RegisterCheckCommand(CLI::App& app) {
    // Shared with the returned callback, because parsing writes into these fields after this
    // function has ended.
    auto options = std::make_shared<CheckOptions>();
    auto* cmd = app.add_subcommand(
        "check",
        "Compare one whole search pass with a site plan: each planned device's state, and the devices "
        "not planned. Exit 0 all as planned, 2 anything differs, 1 the pass could not run, 64 a "
        "malformed plan or options");
    cmd->add_option(
           "--plan", options->plan,
           "CSV site plan naming its columns: mac, and mode,ip,mask,gateway,dns1,dns2,label,location,model "
           "as needed")
        ->required();
    cmd->add_flag("--json", options->json, "Print the devices and the counts as one JSON object");
    AddPassOptions(*cmd, options->device);
    return {cmd, [options] { return RunCheck(*options); }};
}
