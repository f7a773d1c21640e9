// tovanix-cli report: one whole search pass, checked against a site plan when one is given, with the
// journal's changes of this site since a time, written as the handover report: an HTML page or the
// same content as JSON, whole or not at all.
#include "app/CAppContext.h"
#include "app/file_write.h"
#include "app/journal.h"
#include "app/network_settings.h"
#include "app/report_html.h"
#include "app/report_json.h"
#include "app/site_report.h"
#include "app/string_ids.h"
#include "app/strings.h"
#include "app/time_text.h"
#include "base/text.h"
#include "cli/commands.h"
#include "cli/device_access.h"
#include "cli/hidden_warning.h"
#include "cli/plan_file.h"
#include "cli/printable.h"
#include "discovery/CDeviceSearch.h"
#include "discovery/CDeviceTable.h"
#include "discovery/local_adapters.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <ctime>
#include <memory>
#include <string>
#include <unistd.h>
#include <unordered_map>
#include <vector>

namespace {

// Checks the options and reads the plan before searching, so a bad argument costs no pass. During
// the pass ReportRows observes the search, merges each reply into the context's device table and
// keeps its own rows in order of arrival. Afterwards the rows are paired with the table's records
// and joined with the adapters and the journal's changes in one SITE_REPORT, which is rendered and
// written last. ReportRows holds a reference to the context's table, so the context is created
// before it and outlives it.
constexpr int kMaxSeconds = 3600;

struct REPORT_OPTIONS {
    // Only out is required. An empty plan means no check, an empty since the start of today, and
    // an empty title the default one in the chosen language.
    std::string out, plan, since, title;
    int32_t lang = 9;
    // Taken from the engine's own default, so the two stay equal; a fraction of a second would be
    // cut off.
    int seconds = static_cast<int>(
        std::chrono::duration_cast<std::chrono::seconds>(CMulticastSearch::kDefaultPass).count());
    std::vector<std::string> brands;
    std::vector<std::string> adapters; // search only on these; empty: every usable adapter
};

int64_t NowMs() {
    return std::chrono::duration_cast<std::chrono::milliseconds>(
               std::chrono::system_clock::now().time_since_epoch())
        .count();
}

// The devices of the pass as the window lists them: one row per MAC text, numbered in order of
// arrival, first and last seen by the wall clock; a device that answers again updates its row.
class ReportRows : public IObserver {
public:
    // The adapters are read once, before the pass, so every reply is judged against the same list.
    explicit ReportRows(CDeviceTable& table) : m_table(table), m_adapters(ReadPlatformAdapters()) {}

    // Called on the search's workers one at a time; the rows are read after the pass has ended.
    void Notify(DEVICE_RECORD record) override {
        const std::u16string key = record.GetMac();
        const int64_t now = NowMs();
        m_table.Merge(key, record);
        // The size before the insertion is the index of the row about to be added: with two rows
        // present, a new MAC maps to index 2 and gets number 3. A known MAC keeps its index.
        const auto [at, added] = m_rowOfMac.try_emplace(key, m_rows.size());
        if (added) {
            m_rows.emplace_back();
            m_rows.back().no = static_cast<int>(m_rows.size());
            m_rows.back().firstSeenMs = now;
        }
        // Looked up after the possible insertion, since growing the vector can move the rows. What
        // follows is overwritten by each answer, while the number and the first-seen time stay.
        EXPORT_ROW& row = m_rows[at->second];
        row.name = Utf16ToUtf8(record.GetName());
        row.ip = Utf16ToUtf8(record.strIp);
        row.mac = Utf16ToUtf8(key);
        row.model = Utf16ToUtf8(record.GetModel());
        row.brand = Utf16ToUtf8(record.GetBrandText());
        row.port = record.Http.nPort;
        const auto tag = record.GetDeviceTag();
        // Room for four hex digits and the terminator: bytes 0x0a and 0x1f give 0a1f.
        char tagText[5];
        std::snprintf(tagText, sizeof tagText, "%02x%02x", tag[0], tag[1]);
        row.tag = tagText;
        row.foreign = !InThisSubnet(record.strIp, record.strArrivalAdapter, m_adapters);
        row.adapter = Utf16ToUtf8(record.strArrivalAdapter);
        row.lastSeenMs = now;
    }

    // The rows with their records in the table, for the report.
    REPORT_PASS Pass() const {
        REPORT_PASS pass;
        for (const EXPORT_ROW& row : m_rows) {
            DEVICE_RECORD* record = nullptr;
            // The text is turned back into UTF-16 because the table is keyed by it. A row without
            // a record is left out of both lists, so that equal indexes keep meaning the same
            // device.
            if (m_table.Find(Utf8ToUtf16(row.mac), record)) {
                pass.rows.push_back(row);
                pass.records.push_back(record);
            }
        }
        return pass;
    }

private:
    CDeviceTable& m_table;
    std::vector<RAW_ADAPTER> m_adapters; // each device is judged by the adapter its reply came in on
    std::vector<EXPORT_ROW> m_rows;
    std::unordered_map<std::u16string, size_t> m_rowOfMac;
};

// The adapters a search sends through, named as the system names them; only those chosen when some
// are.
std::vector<REPORT_ADAPTER> SearchAdapters(const std::vector<std::string>& chosen) {
    LocalAdapterList list;
    LOCAL_ADAPTER work;
    EnumerateLocalAdapters(list, work);
    const std::vector<RAW_ADAPTER> raw = ReadPlatformAdapters();
    std::vector<REPORT_ADAPTER> adapters;
    for (const LOCAL_ADAPTER& adapter : list) {
        REPORT_ADAPTER entry{{}, adapter.Address(), adapter.SubnetMask()};
        // The name is found through the address. An adapter without a match keeps an empty name,
        // so a choice by name leaves it out.
        for (const RAW_ADAPTER& named : raw)
            if (named.address == entry.ip)
                entry.name = named.name;
        if (chosen.empty() || std::find(chosen.begin(), chosen.end(), entry.name) != chosen.end())
            adapters.push_back(std::move(entry));
    }
    return adapters;
}

std::string HostName() {
    char name[256] = {};
    // The last byte is held back and stays zero, so the name is terminated even if it was cut. On
    // failure the report gets an empty host name.
    if (::gethostname(name, sizeof name - 1) != 0)
        return {};
    return name;
}

// Midnight of today, local time.
int64_t StartOfToday() {
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    ::localtime_r(&now, &local);
    local.tm_hour = local.tm_min = local.tm_sec = 0;
    // Lets mktime work out whether daylight saving applies at midnight; on a day when the clocks
    // change, the current flag could be wrong by an hour.
    local.tm_isdst = -1;
    return static_cast<int64_t>(std::mktime(&local)) * 1000;
}

// Only the text is lowered, so the ending must be passed in lower case: Site.HTML matches .html.
bool EndsWith(const std::string& text, std::string_view end) {
    if (text.size() < end.size())
        return false;
    // Compares from the start of the ending: for a.json and .json the first index is 6 - 5 + 0 =
    // 1. The cast is needed because tolower is undefined for negative char values.
    for (size_t i = 0; i < end.size(); ++i)
        if (std::tolower(static_cast<unsigned char>(text[text.size() - end.size() + i])) != end[i])
            return false;
    return true;
}

// Runs one whole pass; false (after a message) when it could not search or may not have reached the
// devices: a report of such a pass would list every planned device as missing.
bool RunPass(const REPORT_OPTIONS& options, CAppContext& context, ReportRows& rows) {
    context.LoadBrands();
    if (!options.brands.empty()) {
        // Brands given as options replace the loaded list instead of adding to it.
        context.m_brands.clear();
        for (const auto& brand : options.brands)
            context.AddBrand(Utf8ToUtf16(brand));
    }
    CDeviceSearch search;
    search.SetBrandList(context.m_brands);
    search.SetAdapterNames(options.adapters);
    search.SetPassLength(std::chrono::seconds(options.seconds));
    // The observer belongs to the caller and so outlives this local search, whose workers call it.
    search.AddObserver(&rows);
    if (!search.Start()) {
        std::fprintf(stderr, "tovanix-cli: cannot start the search\n");
        return false;
    }
    // Waits without a deadline, as the pass length set above limits the search. The results below
    // are read only once it is idle.
    search.WaitIdleUntil(std::chrono::steady_clock::time_point::max());
    WarnHiddenAdapters(search.GetHiddenAdapters());
    const std::string problem = DescribePassProblem(search);
    // A described problem is enough to fail, even when no pass is counted as failed.
    if (search.GetFailedPassCount() > 0 || !problem.empty()) {
        std::fprintf(stderr, "tovanix-cli: %s\n", problem.empty() ? "the search failed" : problem.c_str());
        return false;
    }
    return true;
}

int RunReport(const REPORT_OPTIONS& options) {
    // Comes first because the default title below is looked up in the selected language.
    SelectLanguage(options.lang);
    const bool json = EndsWith(options.out, ".json");
    // Tested before the general check so that PDF gets its own explanation.
    if (EndsWith(options.out, ".pdf")) {
        std::fprintf(stderr,
                     "tovanix-cli: PDF reports are made in the window; --out takes a .html or .json file\n");
        return kExitUsage;
    }
    if (!json && !EndsWith(options.out, ".html")) {
        std::fprintf(stderr, "tovanix-cli: --out must name a .html or .json file\n");
        return kExitUsage;
    }

    // Preset to today; a valid --since overwrites it.
    int64_t sinceMs = StartOfToday();
    if (!options.since.empty() && !ParseTimeText(options.since, sinceMs)) {
        std::fprintf(
            stderr,
            "tovanix-cli: --since takes a date or an ISO 8601 time (2026-12-16, 2026-12-16T08:00), not %s\n",
            Printable(Utf8ToUtf16(options.since)).c_str());
        return kExitUsage;
    }
    if (const int rc = CheckAdapterOption(options.adapters); rc != kExitOk)
        return rc;
    std::vector<BATCH_ENTRY> plan;
    if (!options.plan.empty())
        if (const int rc = ReadPlanFile(options.plan, plan); rc != kExitOk)
            return rc;
    // Null tells the report that no plan was given, which differs from a plan without entries.
    const std::vector<BATCH_ENTRY>* planned = options.plan.empty() ? nullptr : &plan;

    SITE_REPORT report;
    report.title = options.title.empty() ? Utf16ToUtf8(UiString(IDS_REPORT_DEFAULT_TITLE)) : options.title;
    report.changesSinceMs = sinceMs;

    CAppContext context;
    ReportRows rows(*context.m_pDeviceTable);
    if (!RunPass(options, context, rows))
        return kExitFailed;
    // Taken after the pass, so the report's time is not earlier than the devices' last-seen times
    // unless the clock is set back.
    report.madeMs = NowMs();
    report.host = HostName();
    report.adapters = SearchAdapters(options.adapters);
    AddPass(report, rows.Pass(), planned);
    std::vector<std::string> warnings;
    const auto since = std::chrono::system_clock::time_point(std::chrono::milliseconds(sinceMs));
    // Reads from the same time that the report states as its start. Journal warnings are printed
    // but do not stop the report.
    AddChanges(report, ReportChanges(UserJournal().Read(since, &warnings)), planned);
    for (const std::string& warning : warnings)
        std::fprintf(stderr, "tovanix-cli: journal: %s\n", warning.c_str());

    const std::string page = json ? WriteReportJson(report) : WriteReportHtml(report);
    std::string error;
    // Reached only with the complete text in memory, so a failed search leaves an existing file as
    // it was.
    if (!WriteFileWhole(options.out, page, error)) {
        std::fprintf(stderr, "tovanix-cli: cannot write %s: %s\n", options.out.c_str(), error.c_str());
        return kExitFailed;
    }
    std::fprintf(stderr, "tovanix-cli: %zu device(s) in %s\n", report.devices.size(), options.out.c_str());
    return kExitOk;
}

} // namespace

Subcommand RegisterReportCommand(CLI::App& app) {
    // Shared with the action below, because the parser writes through these references after this
    // function has returned.
    auto options = std::make_shared<REPORT_OPTIONS>();
    CLI::App* cmd = app.add_subcommand("report", "Write the handover report of this site: one search pass, "
                                                 "the plan's check and the journal's changes");
    cmd->add_option("--out", options->out, "The report file: FILE.html (a page to print) or FILE.json")
        ->required();
    cmd->add_option("--plan", options->plan,
                    "CSV site plan to check the devices against, as `check --plan` reads it");
    cmd->add_option("--since", options->since,
                    "List the changes since TIME (ISO 8601, or a date; local time without an offset); "
                    "default: the start of today");
    cmd->add_option("--title", options->title, "Title of the report (default: \"Site report\")");
    cmd->add_option(
           "--lang", options->lang,
           "Language of the report's headings, a code as `strings --lang` takes it (default 9, English)")
        ->capture_default_str();
    // A typed value outside 1 to 3600 is rejected during parsing, before RunReport is called.
    cmd->add_option("--seconds", options->seconds, "Length of the search pass in seconds")
        ->check(CLI::Range(1, kMaxSeconds))
        ->capture_default_str();
    cmd->add_option("--brand", options->brands,
                    "Report devices whose brand contains TEXT (case-insensitive); repeatable; replaces the "
                    "brand list of Brand.ini or the built-in one");
    AddAdapterOption(*cmd, options->adapters);
    return {cmd, [options] { return RunReport(*options); }};
}
