// The handover report of a large site once the pass has ended: 10,000 devices, a 10,000-entry plan
// (9,000 seen, 1,000 missing; 1,000 devices not planned) and 1,000 journal entries, 200 of them of
// another site's devices. One iteration builds the report (check, sections, changes) and writes it
// whole; the "bytes" counter is the file's size.
//   target: 1 s and 10 MB for the HTML page
#include "app/report_html.h"
#include "app/report_json.h"
#include "app/site_report.h"
#include "app/strings.h"
#include "base/text.h"
#include "large_site.h"

#include <benchmark/benchmark.h>
#include <cstdio>
#include <string>
#include <vector>

namespace {

// The counts depend on each other: the plan's MAC numbers start past kDevices for missing entries,
// and nine times the highest change number must stay below kPlanned.
constexpr int kDevices = 10000;
constexpr int kPlanned = 9000; // devices 0..8999 are planned; 9000..9999 are not
constexpr int kChanges = 1000;

// The name carries angle brackets, an ampersand and quotes, which have a meaning in HTML or JSON,
// so neither writer gets only plain names.
DEVICE_RECORD Device(int n) {
    return SiteDevice(n, "NVR <" + std::to_string(n) + "> & \"yard\"", SiteAddress(n));
}

std::vector<BATCH_ENTRY> Plan() {
    std::vector<BATCH_ENTRY> plan;
    for (int n = 0; n < kPlanned + 1000; ++n) {
        BATCH_ENTRY entry;
        // Entry 9000 takes the MAC of number 19000, which no device in the pass has. Its address
        // is still made from 9000, the number of an unplanned device.
        const int device = n < kPlanned ? n : kDevices + n;
        const std::string mac = SiteMac(device);
        entry.mac = std::u16string(mac.begin(), mac.end());
        entry.keep = true;
        entry.keptIp = true;
        // Entry 50 is planned at the address of device 51, while device 50 shows its own. This
        // happens for 90 of the planned devices.
        entry.ip = SiteAddress(n % 100 == 50 ? n + 1 : n);
        entry.label = u"Camera " + std::u16string(1, static_cast<char16_t>(u'A' + n % 26));
        entry.location = u"Building " + std::u16string(1, static_cast<char16_t>(u'1' + n % 9)) + u", floor 2";
        plan.push_back(entry);
    }
    return plan;
}

std::vector<REPORT_CHANGE> Changes() {
    std::vector<REPORT_CHANGE> changes;
    for (int n = 0; n < kChanges; ++n) {
        REPORT_CHANGE change;
        char id[17];
        // Sixteen hex digits and the closing NUL fill the buffer exactly; 999 gives
        // 00000000000003e7.
        std::snprintf(id, sizeof id, "%016x", n);
        change.id = id;
        change.time = "2026-12-16T08:00:00Z";
        // Every fifth change has a number from 200000 up, outside both the devices and the plan.
        // The others use n * 9, at most 8991, so they belong to planned devices.
        change.mac = SiteMac(n % 5 == 0 ? 200000 + n : n * 9);
        change.name = "NVR " + std::to_string(n);
        change.model = "HN-1608";
        change.path = n % 2 ? "web" : "multicast";
        change.before.ip = FormatOctets(SiteAddress(n + 5000));
        change.after = {"static",    FormatOctets(SiteAddress(n * 9)), "255.255.0.0", "10.20.0.1", "", "",
                        std::nullopt};
        change.state = "confirmed";
        changes.push_back(change);
    }
    return changes;
}

// The input shared by both benchmarks. `pass.records` points into `records`, so a copy of a Site
// would still point into the original.
struct Site {
    std::vector<DEVICE_RECORD> records;
    REPORT_PASS pass;
    std::vector<BATCH_ENTRY> plan = Plan();
    std::vector<REPORT_CHANGE> changes = Changes();

    Site() {
        records.reserve(kDevices);
        for (int n = 0; n < kDevices; ++n) {
            records.push_back(Device(n));
            EXPORT_ROW row;
            row.no = n + 1;
            row.name = Utf16ToUtf8(records.back().GetName());
            row.ip = Utf16ToUtf8(records.back().strIp);
            row.mac = SiteMac(n);
            row.model = "HN-1608";
            row.brand = "Halvorn NVR";
            row.port = 80;
            row.tag = "1001";
            row.adapter = "eth0";
            row.firstSeenMs = 1797379200000 + n;
            row.lastSeenMs = 1797379260000 + n;
            pass.rows.push_back(row);
        }
        // The pointers are taken once `records` is complete, since a growing vector could move its
        // elements.
        for (const auto& record : records)
            pass.records.push_back(&record);
    }

    // Builds a fresh report on each call, so the timed loops measure the building as well as the
    // writing.
    SITE_REPORT Report() const {
        SITE_REPORT report;
        report.title = "Warehouse Nord";
        report.madeMs = 1797379300000;
        report.host = "install-laptop";
        report.adapters = {{"eth0", "10.20.0.2", "255.255.0.0"}};
        report.changesSinceMs = 1797379200000;
        AddPass(report, pass, &plan);
        AddChanges(report, changes, &plan);
        return report;
    }
};

void ReportHtml(benchmark::State& state) {
    // The language and the site are set up before the loop, which keeps them out of the measured
    // time.
    SelectLanguage(9);
    const Site site;
    size_t bytes = 0;
    for (auto _ : state) {
        const std::string page = WriteReportHtml(site.Report());
        bytes = page.size();
        // Keeps the compiler from dropping a page that nothing else reads.
        benchmark::DoNotOptimize(page.data());
    }
    state.counters["bytes"] = static_cast<double>(bytes);
}
BENCHMARK(ReportHtml)->Unit(benchmark::kMillisecond);

void ReportJson(benchmark::State& state) {
    const Site site;
    size_t bytes = 0;
    for (auto _ : state) {
        const std::string data = WriteReportJson(site.Report());
        bytes = data.size();
        benchmark::DoNotOptimize(data.data());
    }
    // The size of the last text written; each iteration writes the same site.
    state.counters["bytes"] = static_cast<double>(bytes);
}
BENCHMARK(ReportJson)->Unit(benchmark::kMillisecond);

} // namespace

// Defines main, so it stands outside the unnamed namespace.
BENCHMARK_MAIN();
