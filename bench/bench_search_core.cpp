// Cost of one search reply on the host, without the socket: ParseReply (recognise, fill the record,
// brand filter), NotifyObservers, and an observer that merges into a CDeviceTable and keeps one row
// per MAC as the device list does. One iteration is one reply, so the time shown is ns per reply.
#include "discovery/CDeviceSearch.h"
#include "discovery/CDeviceTable.h"
#include "discovery/packets.h"

#include <benchmark/benchmark.h>
#include <cstdio>
#include <memory>
#include <unordered_map>
#include <vector>

namespace {

namespace R = wipcf::search_reply;

std::vector<std::vector<uint8_t>> MakeReplies(int count, const char* brand) {
    std::vector<std::vector<uint8_t>> replies;
    for (int n = 0; n < count; ++n) {
        std::vector<uint8_t> bytes(R::kSize);
        char mac[18], name[32];
        std::snprintf(mac, sizeof mac, "02:42:00:%02x:%02x:%02x", (n >> 16) & 0xFF, (n >> 8) & 0xFF,
                      n & 0xFF);
        std::snprintf(name, sizeof name, "Burst NVR-%d", n);
        wipcf::WriteText(bytes, R::Name, name);
        wipcf::WriteU16(bytes, R::Type, wipcf::kTypeSearchReply);
        wipcf::WriteText(bytes, R::Mac, mac);
        wipcf::WriteText(bytes, R::Ip, "192.0.2.50");
        wipcf::WriteText(bytes, R::Brand, brand);
        wipcf::WriteText(bytes, R::Model, "ZT-3216");
        wipcf::WriteText(bytes, R::PortText, "80");
        replies.push_back(std::move(bytes));
    }
    return replies;
}

class TableObserver : public IObserver {
public:
    void Notify(DEVICE_RECORD record) override {
        const std::u16string key = record.GetMac();
        m_table.Merge(key, record);
        m_rowOfMac.try_emplace(key, m_rowOfMac.size() + 1);
    }
    size_t Rows() const { return m_rowOfMac.size(); }

private:
    CDeviceTable m_table;
    std::unordered_map<std::u16string, size_t> m_rowOfMac;
};

// The worker's per-datagram path, as in CMulticastSearch::Drain.
void HandleReplies(benchmark::State& state, const char* brand, int distinct) {
    const auto replies = MakeReplies(distinct, brand);
    CDeviceSearch search;
    search.SetBrandList({u"Halvorn", u"Morvane", u"Zentro"});
    auto observer = std::make_unique<TableObserver>();
    search.AddObserver(observer.get());
    size_t next = 0;
    for (auto _ : state) {
        std::unique_ptr<DEVICE_RECORD> record;
        search.NewRecord(record);
        if (search.ParseReply(replies[next], *record))
            search.NotifyObservers(*record);
        search.DeleteRecord(record);
        if (++next == replies.size())
            next = 0;
    }
    state.SetItemsProcessed(state.iterations());
    state.counters["rows"] = static_cast<double>(observer->Rows());
}

// 10,000 devices seen again and again: after the first round every reply refreshes an entry.
void BM_ReplyRefreshesKnownDevice(benchmark::State& state) {
    HandleReplies(state, "zentro nvr", 10000);
}
// A device of another brand: parsed and traced, then dropped by the filter.
void BM_ReplyOfOtherBrand(benchmark::State& state) {
    HandleReplies(state, "Acme", 1);
}

// Every reply a new device: one pass of 10,000 replies into an empty table. Time is per pass;
// the ns_per_reply counter gives the cost of one reply.
void BM_ReplyAddsNewDevice(benchmark::State& state) {
    constexpr int kDevices = 10000;
    const auto replies = MakeReplies(kDevices, "Halvorn");
    for (auto _ : state) {
        state.PauseTiming();
        auto observer = std::make_unique<TableObserver>();
        auto search = std::make_unique<CDeviceSearch>();
        search->SetBrandList({u"Halvorn", u"Morvane", u"Zentro"});
        search->AddObserver(observer.get());
        state.ResumeTiming();
        for (const auto& reply : replies) {
            std::unique_ptr<DEVICE_RECORD> record;
            search->NewRecord(record);
            if (search->ParseReply(reply, *record))
                search->NotifyObservers(*record);
            search->DeleteRecord(record);
        }
        state.PauseTiming();
        search.reset();
        observer.reset();
        state.ResumeTiming();
    }
    state.counters["ns_per_reply"] =
        benchmark::Counter(static_cast<double>(state.iterations()) * kDevices * 1e-9,
                           benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

} // namespace

BENCHMARK(BM_ReplyRefreshesKnownDevice);
BENCHMARK(BM_ReplyOfOtherBrand);
BENCHMARK(BM_ReplyAddsNewDevice)->Unit(benchmark::kMillisecond);
BENCHMARK_MAIN();
