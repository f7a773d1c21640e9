// tovanix-cli journal: the changes that Tovanix sent, oldest first, each with what became of it.
#include "app/batch_plan.h"
#include "app/device_selector.h"
#include "app/journal.h"
#include "app/journal_json.h"
#include "app/time_text.h"
#include "base/text.h"
#include "cli/commands.h"
#include "cli/journal_lines.h"

#include <cstdio>
#include <memory>
#include <nlohmann/json.hpp>
#include <string>

namespace {

// Checks both filters before the journal is read, so a malformed option ends the run with the
// usage code and nothing on stdout. One loop then drops the entries of other devices and either
// prints each remaining entry at once or gathers it into an array that is printed after the loop.
// The parser fills a shared options object, and the action reads it when the command runs.
struct JournalOptions {
    std::string since;
    std::string mac;
    bool json = false;
};

int RunJournal(const JournalOptions& options) {
    // Stays at the clock's epoch when --since is absent, and Read gets that as the start.
    std::chrono::system_clock::time_point since{};
    if (!options.since.empty()) {
        int64_t ms = 0;
        if (!ParseTimeText(options.since, ms)) {
            std::fprintf(stderr, "tovanix-cli: --since: not a date or an ISO 8601 time: %s\n",
                         options.since.c_str());
            return kExitUsage;
        }
        since = std::chrono::system_clock::time_point(std::chrono::milliseconds(ms));
    }
    if (!options.mac.empty() && !IsMacText(options.mac)) {
        std::fprintf(stderr, "tovanix-cli: --mac: not a MAC address: %s\n", options.mac.c_str());
        return kExitUsage;
    }
    std::vector<std::string> warnings;
    const std::vector<JOURNAL_ENTRY> entries = UserJournal().Read(since, &warnings);
    // Warnings go to stderr so that stdout holds only the list, which a program may be parsing.
    for (const auto& warning : warnings)
        std::fprintf(stderr, "tovanix-cli: warning: %s\n", warning.c_str());

    auto list = nlohmann::ordered_json::array();
    for (const auto& entry : entries) {
        if (!options.mac.empty() && !SameMacText(Utf8ToUtf16(entry.mac), Utf8ToUtf16(options.mac)))
            continue;
        if (options.json) {
            list.push_back(JournalEntryJson(entry));
            continue;
        }
        std::printf("%s\n", JournalLine(entry).c_str());
    }
    // With no matching entry this still prints an empty array. The replace handler substitutes
    // invalid UTF-8, where the default handler would throw.
    if (options.json)
        std::printf("%s\n",
                    list.dump(2, ' ', false, nlohmann::ordered_json::error_handler_t::replace).c_str());
    return kExitOk;
}

} // namespace

Subcommand RegisterJournalCommand(CLI::App& app) {
    auto options = std::make_shared<JournalOptions>();
    auto* cmd = app.add_subcommand(
        "journal", "List the network changes sent to devices, oldest first, each with its outcome (unknown "
                   "when the program ended first). Exit 0, 64 for a malformed option");
    cmd->add_option(
        "--since", options->since,
        "Only changes from this time on: a date or an ISO 8601 time, local unless it has an offset");
    cmd->add_option("--mac", options->mac, "Only the changes of this device");
    cmd->add_flag("--json", options->json, "Print the changes as a JSON array");
    return {cmd, [options] { return RunJournal(*options); }};
}
