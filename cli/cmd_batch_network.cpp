// tovanix-cli batch-network: give many devices their addresses in one go, from a plan file or a
// range. Everything the options and the plan can get wrong is reported (exit 64) before anything is
// sent; then one search pass finds the devices, each goes through the Setting flow of a single
// change, and a last pass confirms them.
#include "app/batch_plan.h"
#include "app/batch_run.h"
#include "app/device_selector.h"
#include "base/text.h"
#include "cli/commands.h"
#include "cli/device_access.h"
#include "cli/plan_file.h"
#include "cli/printable.h"
#include "commands/CLoginCommand.h"
#include "commands/CNetworkCommand.h"
#include "commands/command_registry.h"
#include "discovery/local_adapters.h"

#include <algorithm>
#include <cstdio>
#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

namespace {

// Turns the command line into a list of address changes and carries it out. RunBatch lets
// CheckOptions refuse bad options and load a plan file, gets the password and makes one search
// pass. A range becomes plan entries only after that pass, because it needs the MACs found and the
// addresses in use. CBatchRun::Prepare then joins plan and records into one device list, which a
// dry run prints and a real run works through, and PrintResults and ExitCode read the finished
// list.
struct BatchOptions {
    DEVICE_OPTIONS device; // user, password source, pass length, brands, trace; no selector
    std::string plan;
    std::string range;
    std::optional<std::string> mask, gateway, dns1, dns2;
    bool all = false;
    bool foreign = false;
    std::vector<std::string> macs;
    bool dryRun = false;
    bool json = false;
};

// Returns the exit code as well as printing, so a check can end its caller with a single return
// statement.
int Usage(const std::string& message) {
    std::fprintf(stderr, "tovanix-cli: %s\n", message.c_str());
    return kExitUsage;
}

// In this computer's subnet: sharing the first three numbers with the adapter its reply came in on.
bool SameSubnetAsHere(const DEVICE_RECORD& device) {
    // The adapters are read again on each call. The function also serves as a callback for Prepare
    // and for the run, so its signature has to fit both.
    return InThisSubnet(device.strIp, device.strArrivalAdapter, ReadPlatformAdapters());
}

// What can be checked without the network; the plan from the file when one is given.
int CheckOptions(const BatchOptions& o, std::vector<BATCH_ENTRY>& plan, ADDRESS_RANGE& range) {
    // Neither given and both given each make the two sides equal, so one comparison refuses both
    // cases. An option given with empty text counts as not given.
    if (o.plan.empty() == o.range.empty())
        return Usage("give exactly one of --plan FILE and --range FIRST-LAST");
    if (!o.plan.empty()) {
        // The plan branch returns before these options are looked at, so without this check they
        // would be dropped silently. The first one given, in this order, is named in the message.
        const std::pair<bool, const char*> rangeOnly[] = {{o.mask.has_value(), "--mask"},
                                                          {o.gateway.has_value(), "--gateway"},
                                                          {o.dns1.has_value(), "--dns1"},
                                                          {o.dns2.has_value(), "--dns2"},
                                                          {o.all, "--all"},
                                                          {o.foreign, "--foreign"},
                                                          {!o.macs.empty(), "--mac"}};
        for (const auto& [given, name] : rangeOnly)
            if (given)
                return Usage(std::string(name) + " goes with --range, not with --plan");
        if (const int rc = ReadPlanFile(o.plan, plan); rc != kExitOk)
            return rc;
        // Entries with an empty mode plan no change: the batch leaves those devices alone.
        plan = PlannedChanges(plan);
        // The range stays at its defaults here; RunBatch tells the two modes apart by whether
        // options.range is empty.
        return kExitOk;
    }
    if (!ParseAddressRange(o.range, range.first, range.last))
        return Usage("--range: FIRST-LAST expected, two dotted IPv4 addresses in ascending order: " +
                     o.range);
    // Mask and gateway are required with a range, while the DNS servers may be left out.
    if (!o.mask)
        return Usage("--range needs --mask");
    if (!o.gateway)
        return Usage("--range needs --gateway");
    // Each row ties an option to the field it fills and to its name for the message. The options
    // are held by pointer, so one that was not given is skipped and its field in the range keeps
    // its default.
    const std::tuple<const std::optional<std::string>*, Octets*, const char*> values[] = {
        {&o.mask, &range.mask, "--mask"},
        {&o.gateway, &range.gateway, "--gateway"},
        {&o.dns1, &range.dns1, "--dns1"},
        {&o.dns2, &range.dns2, "--dns2"}};
    for (const auto& [text, octets, name] : values)
        if (*text && !ParseStrictOctets(**text, *octets))
            return Usage(std::string(name) + ": not a dotted IPv4 address: " + **text);
    // Counts the ways of choosing devices: --all together with --mac gives 2 and none of them
    // gives 0, and both are refused. RunBatch relies on exactly one being set.
    if (int(o.all) + int(o.foreign) + int(!o.macs.empty()) != 1)
        return Usage("--range needs exactly one of --all, --foreign and --mac MAC...");
    // Each MAC is compared only with those before it, so every pair is tested once and the message
    // shows the later spelling. A repeated MAC would claim two addresses of the range for one
    // device.
    for (size_t i = 0; i < o.macs.size(); ++i) {
        if (!IsMacText(o.macs[i]))
            return Usage("--mac: not a MAC address: " + o.macs[i]);
        for (size_t j = 0; j < i; ++j)
            if (SameMacText(Utf8ToUtf16(o.macs[i]), Utf8ToUtf16(o.macs[j])))
                return Usage("--mac: " + o.macs[i] + " is given twice");
    }
    return kExitOk;
}

// A refusal is explained by its check code, which is cast straight to a string id, so the
// ApplyCheck values used here must also be valid StringId values. Only a multicast refusal adds
// the detail, and in the other states the detail is the whole message.
std::string MessageOf(const BATCH_DEVICE& d) {
    if (d.state == BatchState::Refused && d.check == ApplyCheck::MulticastRefused)
        return Message(static_cast<StringId>(d.check)) + ": " + d.detail;
    if (d.state == BatchState::Refused)
        return Message(static_cast<StringId>(d.check));
    return d.detail;
}

// A device that was not found has no path, so the column stays empty instead of reading as
// multicast.
std::string PathOf(const BATCH_DEVICE& d) {
    if (!d.found)
        return "";
    return d.web ? "web" : "multicast";
}

// The record counts only when the device was found; otherwise the MAC comes from the plan entry,
// so that the line can still be matched to the plan.
std::string MacOf(const BATCH_DEVICE& d) {
    return Printable(d.found ? d.record.GetMac() : d.entry.mac);
}

// Both forms give the same six values in the same order, so a new column belongs in both. The
// replace handler matters for the JSON: with the library's default, a text that is not valid UTF-8
// would make dump throw.
void PrintResults(const std::vector<BATCH_DEVICE>& devices, bool json) {
    if (json) {
        auto list = nlohmann::ordered_json::array();
        for (const auto& d : devices)
            list.push_back({{"mac", MacOf(d)},
                            {"old_ip", Printable(d.oldIp)},
                            {"new_ip", Printable(d.newIp)},
                            {"path", PathOf(d)},
                            {"state", BatchStateName(d.state)},
                            {"message", MessageOf(d)}});
        std::printf("%s\n",
                    list.dump(2, ' ', false, nlohmann::ordered_json::error_handler_t::replace).c_str());
        return;
    }
    for (const auto& d : devices)
        std::printf("%s\t%s\t%s\t%s\t%s\t%s\n", MacOf(d).c_str(), Printable(d.oldIp).c_str(),
                    Printable(d.newIp).c_str(), PathOf(d).c_str(), BatchStateName(d.state),
                    MessageOf(d).c_str());
}

// Two loops, so that a missing or silent device outranks a failed one wherever it stands in the
// list: a failed device followed by one not found still gives kExitNotFound. A device left Pending
// counts as failed.
int ExitCode(const std::vector<BATCH_DEVICE>& devices) {
    for (const auto& d : devices)
        if (!d.found || d.state == BatchState::NoAnswer)
            return kExitNotFound;
    for (const auto& d : devices)
        if (d.state != BatchState::Confirmed)
            return kExitFailed;
    return kExitOk;
}

int RunBatch(const BatchOptions& options) {
    std::vector<BATCH_ENTRY> plan;
    ADDRESS_RANGE range;
    if (const int rc = CheckOptions(options, plan, range); rc != kExitOk)
        return rc;
    if (const int rc = CheckAdapterOption(options.device.adapters); rc != kExitOk)
        return rc;
    // Stays empty in a dry run, which returns before the setup that uses it. Otherwise it is read
    // before the search, so a missing password ends the command without a pass.
    std::u16string password;
    if (!options.dryRun) {
        const auto typed = ReadPassword(options.device.passwordStdin);
        if (!typed)
            return Usage("no password: use --password-stdin or TOVANIX_PASSWORD");
        password = *typed;
    }

    // Must outlive the run below, whose passAnswers callback holds a reference to it.
    CDevicePass pass(options.device);
    pass.Search();
    if (!pass.Problem().empty()) {
        std::fprintf(stderr, "tovanix-cli: %s\n", pass.Problem().c_str());
        return kExitFailed;
    }
    const std::vector<LISTED_DEVICE> rows = pass.Rows();
    // One record per MAC: a MAC that several devices answered with is listed once per address.
    std::vector<DEVICE_RECORD> records;
    // Rows with the MACs A, B, A leave two records, A and B. A row for which Select gives no
    // record is passed over.
    for (const auto& row : rows) {
        const bool known = std::any_of(records.begin(), records.end(),
                                       [&](const DEVICE_RECORD& r) { return r.GetMac() == row.mac; });
        if (const DEVICE_RECORD* record = known ? nullptr : pass.Select(row.mac))
            records.push_back(*record);
    }

    if (!options.range.empty()) {
        // The order of this list matters, as the range is handed out in order. MACs from the
        // command line keep the order they were typed in; those from the pass are sorted, so the
        // order in which devices happened to answer has no effect.
        std::vector<std::u16string> macs;
        if (!options.macs.empty()) {
            for (const auto& mac : options.macs)
                macs.push_back(Utf8ToUtf16(mac));
        } else {
            // The --mac case took the other branch and CheckOptions let exactly one choice
            // through, so when --all is not set this is --foreign.
            for (const auto& record : records)
                if (options.all || !SameSubnetAsHere(record))
                    macs.push_back(record.GetMac());
            SortByMac(macs);
        }
        // Addresses in use: every device of the pass, and this computer.
        std::vector<Octets> used;
        // Taken from the rows and not from the records: a MAC listed under two addresses has one
        // record, but both of its addresses are in use.
        for (const auto& row : rows)
            used.push_back(ParseOctets(std::u16string_view(row.ip)));
        for (const auto& adapter : ReadPlatformAdapters())
            used.push_back(ParseOctets(std::string_view(adapter.address)));
        std::string error;
        // Fills the plan, so from here on both modes follow the same path. A failure is still a
        // usage error, since no device has been changed yet.
        if (!ExpandRange(range, macs, used, plan, error))
            return Usage("--range: " + error);
    }
    // Having nothing to do is a success. A plan file whose entries all have an empty mode ends
    // here.
    if (plan.empty()) {
        std::fprintf(stderr, "tovanix-cli: no device to address\n");
        return kExitOk;
    }

    std::vector<BATCH_DEVICE> devices = CBatchRun::Prepare(plan, records, &SameSubnetAsHere, pass.Answers());
    if (options.dryRun) {
        // Plan texts reach the terminal like device texts: without control characters.
        std::vector<BATCH_ENTRY> shown = plan;
        // Only the three free-text columns are rewritten, and in a copy; the device list was
        // already built from the plan as it was given.
        for (auto& entry : shown)
            for (std::u16string* text : {&entry.label, &entry.location, &entry.model})
                *text = Utf8ToUtf16(Printable(*text));
        // The CSV alone goes to standard output and the remarks go to standard error, so the
        // resolved plan can be redirected to a file.
        std::printf("%s", FormatPlanCsv(shown).c_str());
        for (const auto& d : devices)
            if (d.state != BatchState::Pending)
                std::fprintf(stderr, "tovanix-cli: %s: %s\n", MacOf(d).c_str(), MessageOf(d).c_str());
        // The same precedence as in ExitCode, which cannot be used here: nothing was sent, so
        // Pending is the good state, and ExitCode would call it a failure.
        for (const auto& d : devices)
            if (!d.found)
                return kExitNotFound;
        for (const auto& d : devices)
            if (d.state != BatchState::Pending)
                return kExitFailed;
        return kExitOk;
    }

    CBatchRun::SETUP setup;
    setup.user = Utf8ToUtf16(options.device.user);
    setup.password = password;
    setup.makeAuthCommand = &MakeCommand<CLoginCommand>;
    setup.makeNetworkCommand = &MakeCommand<CNetworkCommand>;
    setup.readAdapters = &ReadPlatformAdapters;
    setup.sameSubnet = &SameSubnetAsHere;
    setup.passAnswers = [&pass] { return pass.Answers(); };
    // Makes a new pass with the same options, so the rows returned are those of this second search
    // and not of the first.
    setup.confirmPass = [&options] {
        std::fprintf(stderr, "tovanix-cli: searching to confirm the new addresses\n");
        CDevicePass confirm(options.device);
        confirm.Search();
        return confirm.Rows();
    };
    // A device that has been written but awaits the confirming pass is still Pending; it is shown
    // as written, so that it can be told from one not yet handled.
    setup.progress = [](size_t, const BATCH_DEVICE& d) {
        const char* state = d.written && d.state == BatchState::Pending ? "written" : BatchStateName(d.state);
        std::fprintf(stderr, "tovanix-cli: %s: %s\n", MacOf(d).c_str(), state);
    };
    // Setup and device list are moved into the run, so the results must be read from run.Devices()
    // afterwards.
    CBatchRun run(std::move(setup), std::move(devices));
    run.Run();
    PrintResults(run.Devices(), options.json);
    return ExitCode(run.Devices());
}

} // namespace

Subcommand RegisterBatchNetworkCommand(CLI::App& app) {
    // The parser keeps references to these fields and fills them after this function has returned.
    // The returned callback shares ownership, which keeps them alive until the command runs.
    auto options = std::make_shared<BatchOptions>();
    auto* cmd = app.add_subcommand(
        "batch-network", "Give many devices their addresses in one go, from a plan file or a range");
    cmd->footer(std::string(kDeviceExitCodes) +
                " Here: 0 every device confirmed; 2 a device of the plan was not found or did not answer; "
                "else 1 when one is not confirmed; 64 a malformed plan or options, before anything is sent.");
    cmd->add_option("--user", options->device.user, "User name on every device")->required();
    cmd->add_flag("--password-stdin", options->device.passwordStdin,
                  "Read the password from the first line of standard input (else TOVANIX_PASSWORD, else a "
                  "prompt on the terminal)");
    // Neither --plan nor --range is marked as required, because either will do; CheckOptions
    // enforces the choice.
    cmd->add_option(
        "--plan", options->plan,
        "CSV site plan naming its columns: mac, and mode,ip,mask,gateway,dns1,dns2,label,location,model "
        "as needed; entries with an empty mode are left alone");
    cmd->add_option("--range", options->range, "FIRST-LAST: addresses given in order, used ones skipped");
    cmd->add_option("--mask", options->mask, "Subnet mask of the range");
    cmd->add_option("--gateway", options->gateway, "Default gateway of the range");
    cmd->add_option("--dns1", options->dns1, "Preferred DNS server of the range");
    cmd->add_option("--dns2", options->dns2, "Alternate DNS server of the range");
    cmd->add_flag("--all", options->all, "The range goes to every device found, in ascending MAC order");
    cmd->add_flag("--foreign", options->foreign,
                  "The range goes to the devices outside this computer's subnet, in ascending MAC order");
    // One --mac takes one or more values, so several addresses can follow it.
    cmd->add_option("--mac", options->macs, "The range goes to these devices, in this order")
        ->expected(1, -1);
    cmd->add_flag("--dry-run", options->dryRun,
                  "Print the resolved plan as CSV, with every plan column, and send nothing");
    cmd->add_flag("--json", options->json, "Print the results as a JSON array");
    AddPassOptions(*cmd, options->device);
    return {cmd, [options] { return RunBatch(*options); }};
}
