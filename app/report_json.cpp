/*
 * Turns a filled site report into the text of one JSON object. The arrays for adapters, devices,
 * missing entries and changes are built first, then moved into the top-level object, which is
 * dumped once at the end. The ordered JSON type keeps keys in the order the code adds them, so
 * rearranging these lines changes the layout of the output.
 */
#include "app/report_json.h"

#include "app/export_json.h"

namespace {

using Json = nlohmann::ordered_json;

// An absent value becomes null, while a known but empty text stays "", so a reader can tell the
// two apart.
Json Value(const std::optional<std::string>& value) {
    return value ? Json(*value) : Json(nullptr);
}

Json Settings(const REPORT_SETTINGS& s) {
    return {{"mode", Value(s.mode)},        {"ip", Value(s.ip)},     {"mask", Value(s.mask)},
            {"gateway", Value(s.gateway)},  {"dns1", Value(s.dns1)}, {"dns2", Value(s.dns2)},
            {"hostname", Value(s.hostname)}};
}

} // namespace

std::string WriteReportJson(const SITE_REPORT& report) {
    Json adapters = Json::array();
    for (const REPORT_ADAPTER& adapter : report.adapters)
        adapters.push_back({{"name", adapter.name}, {"ip", adapter.ip}, {"mask", adapter.mask}});

    Json devices = Json::array();
    for (const REPORT_DEVICE& device : report.devices) {
        // The exported fields come first and the plan's follow. A device without a plan entry
        // still gets the label, location and planned_ip keys, as empty texts.
        Json object = ExportObject(device.seen);
        object["label"] = device.label;
        object["location"] = device.location;
        object["state"] = device.state;
        object["planned_ip"] = device.plannedIp;
        devices.push_back(std::move(object));
    }

    Json missing = Json::array();
    for (const REPORT_MISSING& entry : report.missing)
        missing.push_back({{"mac", entry.mac},
                           {"label", entry.label},
                           {"location", entry.location},
                           {"planned_ip", entry.plannedIp},
                           {"planned_model", entry.plannedModel}});

    Json changes = Json::array();
    for (const REPORT_CHANGE& change : report.changes)
        changes.push_back({{"id", change.id},
                           {"time", change.time},
                           {"mac", change.mac},
                           {"name", change.name},
                           {"model", change.model},
                           {"path", change.path},
                           {"before", Settings(change.before)},
                           {"after", Settings(change.after)},
                           {"state", change.state},
                           {"undoes", change.undoes.empty() ? Json(nullptr) : Json(change.undoes)}});

    // A plan of three with one device missing, plus one unplanned device, gives seen 3, missing 1
    // and unexpected 1: missing entries are not among the devices. Without a plan "seen" is the
    // only count.
    Json counts = {{"seen", report.devices.size()}};
    if (report.planned)
        for (size_t i = 0; i < kReportStates.size(); ++i)
            counts[kReportStates[i]] = report.counts[i];

    const Json document = {{"title", report.title},
                           {"made", {{"utc", IsoUtc(report.madeMs)}, {"local", IsoLocal(report.madeMs)}}},
                           {"host", report.host},
                           {"adapters", std::move(adapters)},
                           {"devices", std::move(devices)},
                           {"missing", std::move(missing)},
                           {"unexpected", report.unexpected},
                           {"changes", std::move(changes)},
                           {"counts", std::move(counts)}};
    // The replace handler matters: the default one throws on a text that is not UTF-8. Valid
    // non-ASCII characters are written as they are, without escapes.
    return document.dump(2, ' ', false, Json::error_handler_t::replace) + "\n";
}
