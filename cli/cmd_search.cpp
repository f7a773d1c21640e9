// tovanix-cli search: one search pass with the engine, each device merged into the device table as
// the main window does and printed as it arrives; --json prints the table's view of the pass at
// the end instead.
#include "app/CAppContext.h"
#include "app/trace.h"
#include "base/text.h"
#include "cli/commands.h"
#include "cli/device_access.h"
#include "cli/hidden_warning.h"
#include "cli/printable.h"
#include "discovery/CDeviceSearch.h"
#include "discovery/CDeviceTable.h"
#include "discovery/packets.h"

#include <chrono>
#include <cstdio>
#include <nlohmann/json.hpp>
#include <string>
#include <thread>
#include <unordered_map>
#include <vector>

namespace {

constexpr int kMaxSeconds = 3600;

struct SearchOptions {
    int seconds = static_cast<int>(
        std::chrono::duration_cast<std::chrono::seconds>(CMulticastSearch::kDefaultPass).count());
    std::vector<std::string> brands;
    bool json = false;
    bool verbose = false;
};

// The rows of the device list of one pass, kept the way the main window keeps its list: one row
// per MAC text, numbered in order of arrival; a device that answers again updates its name,
// address and model in place.
class PassRows : public IObserver {
public:
    struct Row {
        int number;
        std::u16string mac, name, ip, model;
    };

    PassRows(CDeviceTable& table, bool print) : m_table(table), m_print(print) {}

    // Called on the search's workers, one at a time; the table is read by others only after the
    // pass has ended.
    void Notify(DEVICE_RECORD record) override {
        const std::u16string key = record.GetMac();
        m_table.Merge(key, record);
        const std::u16string name = record.GetName(), model = record.GetModel();
        const auto [at, added] = m_rowOfMac.try_emplace(key, m_rows.size());
        if (added) {
            m_rows.push_back({static_cast<int>(m_rows.size()) + 1, key, name, record.strIp, model});
            Print(m_rows.back());
            return;
        }
        Row& row = m_rows[at->second];
        if (row.name == name && row.ip == record.strIp && row.model == model)
            return;
        row.name = name;
        row.ip = record.strIp;
        row.model = model;
        Print(row);
    }

    const std::vector<Row>& Rows() const { return m_rows; }

private:
    void Print(const Row& row) const {
        if (!m_print)
            return;
        std::printf("%d\t%s\t%s\t%s\t%s\n", row.number, Printable(row.name).c_str(),
                    Printable(row.ip).c_str(), Printable(row.mac).c_str(), Printable(row.model).c_str());
        std::fflush(stdout);
    }

    CDeviceTable& m_table;
    bool m_print;
    std::vector<Row> m_rows;
    std::unordered_map<std::u16string, size_t> m_rowOfMac;
};

nlohmann::ordered_json ToJson(const std::vector<PassRows::Row>& rows, CDeviceTable& table) {
    auto list = nlohmann::ordered_json::array();
    for (const auto& row : rows) {
        DEVICE_RECORD* record = nullptr;
        if (!table.Find(row.mac, record))
            continue;
        const auto tag = record->GetDeviceTag();
        char tagText[5];
        std::snprintf(tagText, sizeof tagText, "%02x%02x", tag[0], tag[1]);
        list.push_back({{"no", row.number},
                        {"name", Utf16ToUtf8(record->GetName())},
                        {"ip", Utf16ToUtf8(record->strIp)},
                        {"mac", Utf16ToUtf8(row.mac)},
                        {"model", Utf16ToUtf8(record->GetModel())},
                        {"brand", Utf16ToUtf8(record->GetBrandText())},
                        {"port", record->Http.nPort},
                        {"tag", tagText}});
    }
    return list;
}

int RunSearch(const SearchOptions& options) {
    CAppContext context;
    context.LoadBrands();
    if (!options.brands.empty()) {
        context.m_brands.clear();
        for (const auto& brand : options.brands)
            context.AddBrand(Utf8ToUtf16(brand));
    }
    EnableTrace(options.verbose);

    PassRows rows(*context.m_pDeviceTable, !options.json);
    if (!options.json)
        std::printf("NO\tNAME\tIP\tMAC\tMODEL\n");
    {
        CDeviceSearch search;
        search.SetBrandList(context.m_brands);
        search.SetPassLength(std::chrono::seconds(options.seconds));
        if (options.verbose)
            search.SetTraceSink([](const std::u16string& line) { Trace(line); });
        search.AddObserver(&rows);
        if (!search.Start()) {
            std::fprintf(stderr, "tovanix-cli: cannot start the search\n");
            return kExitFailed;
        }
        while (search.GetThreadCount() > 0)
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        WarnHiddenAdapters(search.GetHiddenAdapters());
        const std::string problem = DescribePassProblem(search);
        if (search.GetFailedPassCount() > 0) {
            std::fprintf(stderr, "tovanix-cli: %s\n", problem.c_str());
            return kExitFailed;
        }
        // Without an adapter the requests still went out through the default interface.
        if (!problem.empty())
            std::fprintf(stderr, "tovanix-cli: warning: %s\n", problem.c_str());
    }

    if (options.json)
        std::printf("%s\n", ToJson(rows.Rows(), *context.m_pDeviceTable)
                                .dump(2, ' ', false, nlohmann::ordered_json::error_handler_t::replace)
                                .c_str());
    std::fprintf(stderr, "tovanix-cli: %zu device(s) found\n", rows.Rows().size());
    return kExitOk;
}

} // namespace

Subcommand RegisterSearchCommand(CLI::App& app) {
    auto options = std::make_shared<SearchOptions>();
    auto* cmd = app.add_subcommand("search", "Search the local network for devices and list them");
    cmd->add_option("--seconds", options->seconds, "Length of the search pass in seconds")
        ->check(CLI::Range(1, kMaxSeconds))
        ->capture_default_str();
    cmd->add_option("--brand", options->brands,
                    "Show devices whose brand contains TEXT (case-insensitive); repeatable; replaces the "
                    "brand list of Brand.ini or the built-in one");
    cmd->add_flag("--json", options->json, "Print the devices found as a JSON array after the pass");
    cmd->add_flag("--verbose", options->verbose, "Trace every search reply on stderr");
    return {cmd, [options] { return RunSearch(*options); }};
}
