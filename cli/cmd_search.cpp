// tovanix-cli search: one search pass with the engine, each device merged into the device table as
// the main window does and printed as it arrives; --json prints the table's view of the pass at
// the end instead.
#include "app/CAppContext.h"
#include "app/network_settings.h"
#include "app/pass_answers.h"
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
#include <unordered_map>
#include <unordered_set>
#include <vector>

namespace {

constexpr int kMaxSeconds = 3600;

struct SearchOptions {
    int seconds = static_cast<int>(
        std::chrono::duration_cast<std::chrono::seconds>(CMulticastSearch::kDefaultPass).count());
    std::vector<std::string> brands;
    bool json = false;
    bool verbose = false;
    std::vector<std::string> adapters;
};

// The rows of the device list of one pass, kept the way the main window keeps its list: one row
// per MAC text, numbered in order of arrival; a device that answers again updates its name,
// address and model in place. A MAC that several devices answer with (two addresses or names in
// one round of requests) gets a row per address and name instead, so its devices do not take turns
// in one row.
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
        const std::u16string mac = record.GetMac();
        m_table.Merge(mac, record);
        m_answers.Add(record);
        const std::u16string name = record.GetName(), model = record.GetModel();
        NoteAnswer(mac, record.nArrivalRound, record.strIp, name);
        const std::u16string key = RowKey(mac, record.strIp, name);
        const auto [at, added] = m_rowOf.try_emplace(key, m_rows.size());
        if (added) {
            m_rows.push_back({static_cast<int>(m_rows.size()) + 1, mac, name, record.strIp, model});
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

    const CPassAnswers& Answers() const { return m_answers; }

private:
    struct LAST_ANSWER {
        int32_t round;
        std::u16string ip, name;
    };

    static std::u16string DeviceKey(const std::u16string& mac, const std::u16string& ip,
                                    const std::u16string& name) {
        return mac + u'\n' + ip + u'\n' + name;
    }
    std::u16string RowKey(const std::u16string& mac, const std::u16string& ip,
                          const std::u16string& name) const {
        return m_duplicate.contains(mac) ? DeviceKey(mac, ip, name) : mac;
    }

    // A second device behind the MAC shows when one round brings two addresses or names; the row
    // the MAC had until then goes on as its first device's.
    void NoteAnswer(const std::u16string& mac, int32_t round, const std::u16string& ip,
                    const std::u16string& name) {
        const auto [last, first] = m_lastOf.try_emplace(mac, LAST_ANSWER{round, ip, name});
        if (first)
            return;
        if (!m_duplicate.contains(mac) && last->second.round == round &&
            (last->second.ip != ip || last->second.name != name)) {
            m_duplicate.insert(mac);
            if (const auto row = m_rowOf.find(mac); row != m_rowOf.end()) {
                const size_t index = row->second;
                m_rowOf.erase(row);
                m_rowOf.emplace(DeviceKey(mac, m_rows[index].ip, m_rows[index].name), index);
            }
        }
        last->second = LAST_ANSWER{round, ip, name};
    }

    void Print(const Row& row) const {
        if (!m_print)
            return;
        std::printf("%d\t%s\t%s\t%s\t%s\n", row.number, Printable(row.name).c_str(),
                    Printable(row.ip).c_str(), Printable(row.mac).c_str(), Printable(row.model).c_str());
        std::fflush(stdout);
    }

    CDeviceTable& m_table;
    bool m_print;
    CPassAnswers m_answers;
    std::vector<Row> m_rows;
    std::unordered_map<std::u16string, size_t> m_rowOf;
    std::unordered_map<std::u16string, LAST_ANSWER> m_lastOf;
    std::unordered_set<std::u16string> m_duplicate;
};

// One entry per listed answer: a duplicate MAC's devices each with their own address, name, port
// and tag; the rest from the table's record. The adapter is the one the reply came in on, and the
// subnet word compares the device with that adapter.
nlohmann::ordered_json ToJson(const std::vector<PASS_ANSWER>& answers, CDeviceTable& table) {
    const std::vector<RAW_ADAPTER> adapters = ReadPlatformAdapters();
    const std::vector<std::u16string> duplicateList = DuplicateMacs(answers);
    const std::unordered_set<std::u16string> duplicates(duplicateList.begin(), duplicateList.end());
    auto list = nlohmann::ordered_json::array();
    int number = 0;
    for (const PASS_ANSWER& answer : ListedAnswers(answers)) {
        DEVICE_RECORD* record = nullptr;
        if (!table.Find(answer.mac, record))
            continue;
        list.push_back({{"no", ++number},
                        {"name", Utf16ToUtf8(answer.name)},
                        {"ip", Utf16ToUtf8(answer.ip)},
                        {"mac", Utf16ToUtf8(answer.mac)},
                        {"model", Utf16ToUtf8(record->GetModel())},
                        {"brand", Utf16ToUtf8(record->GetBrandText())},
                        {"port", answer.port},
                        {"tag", TagText(answer.tag)},
                        {"adapter", Utf16ToUtf8(answer.adapter)},
                        {"subnet", InThisSubnet(answer.ip, answer.adapter, adapters) ? "same" : "foreign"},
                        {"duplicate_mac", duplicates.contains(answer.mac)}});
    }
    return list;
}

// A line on stderr for each MAC that several devices answered with, naming its addresses.
void WarnDuplicateMacs(const std::vector<PASS_ANSWER>& answers) {
    for (const std::u16string& mac : DuplicateMacs(answers)) {
        std::u16string addresses;
        for (const PASS_ANSWER& answer : ListedAnswers(answers))
            if (answer.mac == mac && addresses.find(answer.ip) == std::u16string::npos)
                addresses += (addresses.empty() ? u"" : u", ") + answer.ip;
        std::fprintf(
            stderr,
            "tovanix-cli: warning: several devices answered with MAC %s, from %s; name them with --at "
            "ADDRESS\n",
            Printable(mac).c_str(), Printable(addresses).c_str());
    }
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

    if (const int rc = CheckAdapterOption(options.adapters); rc != kExitOk)
        return rc;
    PassRows rows(*context.m_pDeviceTable, !options.json);
    if (!options.json)
        std::printf("NO\tNAME\tIP\tMAC\tMODEL\n");
    {
        CDeviceSearch search;
        search.SetBrandList(context.m_brands);
        search.SetPassLength(std::chrono::seconds(options.seconds));
        search.SetAdapterNames(options.adapters);
        if (options.verbose)
            search.SetTraceSink([](const std::u16string& line) { Trace(line); });
        search.AddObserver(&rows);
        if (!search.Start()) {
            std::fprintf(stderr, "tovanix-cli: cannot start the search\n");
            return kExitFailed;
        }
        search.WaitIdleUntil(std::chrono::steady_clock::time_point::max());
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

    const std::vector<PASS_ANSWER> answers = rows.Answers().All();
    if (options.json)
        std::printf("%s\n", ToJson(answers, *context.m_pDeviceTable)
                                .dump(2, ' ', false, nlohmann::ordered_json::error_handler_t::replace)
                                .c_str());
    WarnDuplicateMacs(answers);
    std::fprintf(stderr, "tovanix-cli: %zu device(s) found\n", ListedAnswers(answers).size());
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
    AddAdapterOption(*cmd, options->adapters);
    return {cmd, [options] { return RunSearch(*options); }};
}
