// The site check once a pass has ended: 10,000 devices against a 10,000-entry plan. 9,000 entries
// are seen (most as planned, some moved, some with another model, a few at an address two devices
// share), 1,000 are missing, and 1,000 devices are not planned. One iteration is one whole check.
//   target: 100 ms
#include "app/site_check.h"
#include "large_site.h"

#include <benchmark/benchmark.h>
#include <cctype>
#include <cstdio>
#include <string>
#include <vector>

namespace {

constexpr int kDevices = 10000;
constexpr int kPlanned = 9000; // devices 0..8999 are planned; 9000..9999 are not

// Every 500th device shows its neighbour's address: both are in conflict.
DEVICE_RECORD Device(int n) {
    return SiteDevice(n, "NVR-" + std::to_string(n), SiteAddress(n % 500 == 1 ? n - 1 : n));
}

std::vector<BATCH_ENTRY> Plan() {
    std::vector<BATCH_ENTRY> plan;
    for (int n = 0; n < kPlanned + 1000; ++n) {
        BATCH_ENTRY entry;
        // Entries past the planned devices name MACs nobody answers with: missing.
        const int device = n < kPlanned ? n : kDevices + n;
        // Written otherwise than the device writes it: the check must ignore case and separators.
        std::string mac = SiteMac(device);
        for (char& c : mac)
            c = c == ':' ? '-' : static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
        entry.mac = std::u16string(mac.begin(), mac.end());
        entry.keep = true;
        entry.keptIp = true;
        // Every 100th device is planned elsewhere; every 7th expects another model.
        entry.ip = SiteAddress(n % 100 == 50 ? n + 1 : n);
        entry.model = n % 7 == 3 ? u"ZT-3216" : u"hn-1608";
        entry.label = u"Camera " + std::u16string(1, static_cast<char16_t>(u'A' + n % 26));
        plan.push_back(entry);
    }
    return plan;
}

void SiteCheck(benchmark::State& state) {
    std::vector<DEVICE_RECORD> devices;
    devices.reserve(kDevices);
    for (int n = 0; n < kDevices; ++n)
        devices.push_back(Device(n));
    std::vector<const DEVICE_RECORD*> pass;
    for (const auto& d : devices)
        pass.push_back(&d);
    const std::vector<BATCH_ENTRY> plan = Plan();
    for (auto _ : state) {
        const SITE_CHECK check = CheckSite(plan, pass);
        benchmark::DoNotOptimize(check.rows.data());
    }
    const SITE_CHECK check = CheckSite(plan, pass);
    for (const SiteState s : {SiteState::Ok, SiteState::Moved, SiteState::Model, SiteState::Conflict,
                              SiteState::Missing, SiteState::Unexpected})
        state.counters[SiteStateName(s)] = static_cast<double>(check.Count(s));
}
BENCHMARK(SiteCheck)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
