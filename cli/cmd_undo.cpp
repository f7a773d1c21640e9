// tovanix-cli undo: gives a device back the settings that a journaled change replaced, by the same
// steps, checks and paths as set-network. It refuses to overwrite a later change of the device or a
// device that no longer shows what the change gave it, unless forced; nothing is sent when it refuses.
#include "app/journal.h"
#include "app/journal_json.h"
#include "app/undo.h"
#include "base/text.h"
#include "cli/commands.h"
#include "cli/device_access.h"
#include "cli/journal_lines.h"
#include "cli/network_change.h"
#include "cli/printable.h"

#include <algorithm>
#include <cstdio>
#include <memory>
#include <nlohmann/json.hpp>
#include <optional>

namespace {

// The parser fills these fields in place, because each option is bound to one by reference. No
// option sets device.mac or device.at: RunUndo puts the entry's MAC into the first and the second
// stays empty, so FindDevice selects by MAC.
struct UndoOptions {
    DEVICE_OPTIONS device; // the device is the entry's
    std::string entry;
    std::optional<std::string> mask, gateway;
    bool force = false;
    bool json = false;
};

int Usage(const std::string& message) {
    std::fprintf(stderr, "tovanix-cli: %s\n", message.c_str());
    return kExitUsage;
}

int Refuse(const std::string& message) {
    std::fprintf(stderr, "tovanix-cli: %s; --force undoes it anyway\n", message.c_str());
    return kExitFailed;
}

// What the entry lacks, as the options that give it.
std::string MissingOptions(const UNDO_VALUES& undo) {
    std::string options;
    if (undo.needsMask)
        options = "--mask";
    // With both values missing the text becomes "--mask and --gateway"; with only the gateway
    // missing it is "--gateway".
    if (undo.needsGateway)
        options += options.empty() ? "--gateway" : " and --gateway";
    return options;
}

// Reads the journal again, because the list that RunUndo holds was taken before the undo ran. An
// id that is not found prints nothing.
void PrintEntry(const std::string& id, bool json) {
    for (const auto& entry : UserJournal().Read()) {
        if (entry.id != id)
            continue;
        // The replace handler puts a substitute character where a text is not valid UTF-8; the
        // default handler would throw after the device has already been dealt with.
        if (json)
            std::printf("%s\n", JournalEntryJson(entry)
                                    .dump(2, ' ', false, nlohmann::ordered_json::error_handler_t::replace)
                                    .c_str());
        else
            std::printf("%s\n", JournalLine(entry).c_str());
        return;
    }
}

// Takes the options by value because it writes the entry's MAC into them. The pass keeps a
// reference to options.device, so this copy must live as long as the pass does.
int RunUndo(UndoOptions options) {
    std::optional<Octets> mask, gateway;
    const std::tuple<const std::optional<std::string>*, std::optional<Octets>*, const char*> typed[] = {
        {&options.mask, &mask, "--mask"}, {&options.gateway, &gateway, "--gateway"}};
    // An option that was not typed leaves its octets empty, not zero, so that UndoValues can tell
    // a missing value from a given one.
    for (const auto& [text, octets, name] : typed) {
        if (!*text)
            continue;
        Octets value{};
        if (!ParseStrictOctets(**text, value))
            return Usage(std::string(name) + ": not a dotted IPv4 address: " + **text);
        *octets = value;
    }
    std::vector<std::string> warnings;
    // The whole list is kept, since IsNewestChange compares the entry with the others. The
    // iterator found below points into it, so it must not change while the entry is in use.
    const std::vector<JOURNAL_ENTRY> journal = UserJournal().Read({}, &warnings);
    for (const auto& warning : warnings)
        std::fprintf(stderr, "tovanix-cli: warning: %s\n", warning.c_str());
    const auto entry = std::find_if(journal.begin(), journal.end(),
                                    [&](const JOURNAL_ENTRY& e) { return e.id == options.entry; });
    if (entry == journal.end())
        return Usage("--entry: no change " + options.entry + " in the journal " + UserJournal().Folder());
    const UNDO_VALUES undo = UndoValues(entry->before, mask, gateway);
    // Tested before Complete because no option can supply the old address: MissingOptions would
    // have nothing to name for it.
    if (undo.needsIp)
        return Usage("the change " + entry->id + " does not record the device's old address");
    if (!undo.Complete())
        return Usage("the change " + entry->id +
                     " records only the device's old address (it was moved by multicast): give " +
                     MissingOptions(undo));
    // Comes before the password, so a mistyped adapter name ends the run without a prompt.
    if (const int rc = CheckAdapterOption(options.device.adapters); rc != kExitOk)
        return rc;
    const auto password = ReadPassword(options.device.passwordStdin);
    if (!password)
        return Usage("no password: use --password-stdin or TOVANIX_PASSWORD");

    const std::string mac = Printable(Utf8ToUtf16(entry->mac));
    // Decided from the journal alone, before any search. If one change moved a device from host
    // number 10 to 20 and the next to 30, undoing the first would discard the second.
    if (!options.force && !IsNewestChange(journal, *entry))
        return Refuse("a later change of " + mac + " is in the journal: undo that one first");
    options.device.mac = entry->mac;
    CDevicePass pass(options.device);
    DEVICE_RECORD* device = nullptr;
    // The whole pass: the old address is checked against every device that answered.
    if (const int rc = FindDevice(options.device, pass, device, true); rc != kExitOk)
        return rc;
    // If the change moved the device to host number 20 and it now answers at 30, something else
    // has moved it since, and the undo is refused.
    if (!options.force && !ShowsChangedAddress(*entry, device->strIp))
        return Refuse(mac + " now answers at " + Printable(device->strIp) + ", not at " +
                      Printable(Utf8ToUtf16(JournalAddressText(entry->after))) + " where the change put it");

    NETWORK_CHANGE change;
    // Runs inside RunNetworkChange, so the captured undo values must outlive that call. A host
    // name that the entry does not know is taken from the settings just opened, which keeps the
    // device's present name instead of writing an empty one.
    change.values = [&undo](const SETTINGS_OPENING& opening) {
        NETWORK_VALUES values = undo.values;
        if (!undo.hostNameKnown)
            values.hostName = opening.hostName;
        return values;
    };
    change.undoes = entry->id;
    std::string journalId;
    const int rc =
        RunNetworkChange(pass, *device, Utf8ToUtf16(options.device.user), *password, change, journalId);
    // Does not depend on rc: an undo that failed but was given a journal id is printed too.
    if (!journalId.empty())
        PrintEntry(journalId, options.json);
    return rc;
}

} // namespace

Subcommand RegisterUndoCommand(CLI::App& app) {
    // Shared ownership keeps the options alive after this function returns: the parser writes into
    // them later, and the run function reads them after that.
    auto options = std::make_shared<UndoOptions>();
    auto* cmd = app.add_subcommand(
        "undo", "Give a device back the settings that a journaled change replaced. Exit 0 done, 1 refused "
                "or failed, 2 device not found, 64 unknown entry, missing values or malformed options");
    // The options are added one by one because AddDeviceOptions would demand --mac or --at, while
    // here the entry names the device.
    cmd->add_option("--entry", options->entry, "The id of the change, as journal lists it")->required();
    cmd->add_option("--user", options->device.user, "User name on the device")->required();
    cmd->add_flag("--password-stdin", options->device.passwordStdin,
                  "Read the password from the first line of standard input (else TOVANIX_PASSWORD, else a "
                  "prompt on the terminal)");
    cmd->add_option("--mask", options->mask, "Subnet mask, when the change did not record the old one");
    cmd->add_option("--gateway", options->gateway,
                    "Default gateway, when the change did not record the old one");
    cmd->add_flag("--force", options->force,
                  "Undo even when a later change of the device exists or the device is elsewhere");
    cmd->add_flag("--json", options->json, "Print the undo's own journal entry as JSON");
    cmd->add_option("--seconds", options->device.seconds, "Length of the search pass that finds the device")
        ->check(CLI::Range(1, 3600))
        ->capture_default_str();
    cmd->add_option("--brand", options->device.brands,
                    "Brand filter of the search; repeatable; replaces Brand.ini");
    AddAdapterOption(*cmd, options->device.adapters);
    cmd->add_flag("--verbose", options->device.verbose, "Trace every search reply on stderr");
    return {cmd, [options] { return RunUndo(*options); }};
}
