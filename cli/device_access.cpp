/*
 * Finds one device by a search pass and hands it to the CLI's login and network flows. FindDevice
 * runs CDevicePass::Search, in which a CPassObserver fills the device table and the answer list
 * from the search's workers; it then matches the selector against the rows, refuses an ambiguous
 * one and makes the table's record current. MakeDeviceFlow must come after that selection, because
 * it asks SameSubnet about the current device, and RunLoginFlow drives the flow it returns.
 * Records point into the pass's table and the flow's callbacks read the pass, so the pass must
 * outlive both.
 */
#include "cli/device_access.h"

#include "app/adapter_choice.h"
#include "app/device_flows.h"
#include "app/device_selector.h"
#include "app/strings.h"
#include "app/trace.h"
#include "base/text.h"
#include "cli/commands.h"
#include "cli/hidden_warning.h"
#include "cli/printable.h"
#include "commands/CLoginCommand.h"
#include "commands/CNetworkCommand.h"
#include "commands/command_registry.h"
#include "discovery/CDeviceSearch.h"
#include "discovery/packets.h"
#include "discovery/port_holder.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <stop_token>
#include <termios.h>
#include <unistd.h>

namespace {

using Clock = std::chrono::steady_clock;

// After the selected device answered, the pass goes on this long: a second device that answers the
// same request with the same address, or with a MAC text that differs only in case, is still heard,
// so the choice is refused instead of guessed.
constexpr auto kSelectedGrace = std::chrono::milliseconds(200);

// Collects the answers of a pass and merges each device into the table as the main window does.
class CPassObserver : public IObserver {
public:
    // Keeps references only: the table, the answer list and the options must outlive the search
    // that notifies this observer.
    CPassObserver(CDeviceTable& table, CPassAnswers& answers, const DEVICE_OPTIONS& selector)
        : m_table(table), m_answers(answers), m_selector(selector) {}

    // Called on the search's workers one at a time; the answers are read after the pass has ended.
    void Notify(DEVICE_RECORD record) override {
        const std::u16string key = record.GetMac();
        // Both stores are needed: the table merges devices that share a MAC into one record, while
        // the answer list keeps them apart, which is how FindDevice notices duplicates.
        m_table.Merge(key, record);
        m_answers.Add(record);
        // Only the first matching answer counts, so later replies cannot prolong the grace. The
        // record is matched as a list of one row by the function FindDevice uses, so both read a
        // loosely typed MAC the same way.
        if (m_selectedAt.load() == 0 &&
            !MatchListedDevices({{record.strIp, key}}, Utf8ToUtf16(m_selector.mac),
                                Utf8ToUtf16(m_selector.at))
                 .empty()) {
            // The time must be stored before the stop is requested: the waiter that the stop wakes
            // dereferences SelectedAt at once and would otherwise find nothing there.
            m_selectedAt.store(Clock::now().time_since_epoch().count());
            m_selected.request_stop();
        }
    }

    // Asked to stop when the selected device first answers: it interrupts a wait for the pass.
    std::stop_token Selected() const { return m_selected.get_token(); }
    // When the selected device first answered; nothing before.
    std::optional<Clock::time_point> SelectedAt() const {
        const auto at = m_selectedAt.load();
        if (at == 0)
            return std::nullopt;
        return Clock::time_point(Clock::duration(at));
    }

private:
    CDeviceTable& m_table;
    CPassAnswers& m_answers;
    const DEVICE_OPTIONS& m_selector;
    // Clock ticks, with 0 for "not yet answered". Atomic because a search worker writes it while
    // the thread waiting in Search may read it.
    std::atomic<Clock::rep> m_selectedAt{0};
    std::stop_source m_selected;
};

} // namespace

std::string DescribePassProblem(const CDeviceSearch& search) {
    const std::string port = std::to_string(wipcf::kPort);
    switch (search.GetLastPassProblem()) {
    case CMulticastSearch::PassProblem::None:
        return {};
    case CMulticastSearch::PassProblem::NoSocket: {
        // This process's own id is passed along with the port. When no holder can be named, the
        // message ends after the port number.
        const std::string holder = DescribePortHolders(FindUdpPortHolders(wipcf::kPort, ::getpid()));
        return "cannot listen on UDP port " + port + (holder.empty() ? std::string() : ": " + holder);
    }
    case CMulticastSearch::PassProblem::NoAdapter:
        return "no network adapter could join the search group " + std::string(wipcf::kGroup) +
               " (is an adapter up, with an IPv4 address?)";
    case CMulticastSearch::PassProblem::Failed:
        break;
    }
    return "the search failed";
}

namespace {

std::optional<std::u16string> PromptWithoutEcho() {
    termios old{};
    // Fails when standard input is not a terminal; nothing has been changed or printed by then.
    if (tcgetattr(STDIN_FILENO, &old) != 0)
        return std::nullopt;
    termios silent = old;
    // Only the echo bit is cleared, so the terminal's line editing still works while the password
    // is typed.
    silent.c_lflag &= ~static_cast<tcflag_t>(ECHO);
    std::fprintf(stderr, "Password: ");
    std::fflush(stderr);
    // TCSAFLUSH also discards input not yet read, so keys pressed before the prompt do not become
    // part of the password.
    tcsetattr(STDIN_FILENO, TCSAFLUSH, &silent);
    std::string line;
    const bool ok = static_cast<bool>(std::getline(std::cin, line));
    // Restored before the result is looked at, so that end of input also leaves the terminal
    // echoing. The line break printed next stands in for the Enter that was not echoed.
    tcsetattr(STDIN_FILENO, TCSAFLUSH, &old);
    std::fprintf(stderr, "\n");
    if (!ok)
        return std::nullopt;
    return Utf8ToUtf16(line);
}

} // namespace

void AddDeviceOptions(CLI::App& cmd, DEVICE_OPTIONS& options) {
    auto* selector = cmd.add_option_group("device", "The device, by exactly one of");
    selector->add_option("--mac", options.mac,
                         "MAC address of the device as the search lists it; letter case and - or : "
                         "separators do not matter");
    selector->add_option("--at", options.at, "The address the device answered the search with");
    // Giving neither or both fails the parse. FindDevice relies on this when it takes an empty mac
    // to mean that the address selects the device.
    selector->require_option(1);
    cmd.add_option("--user", options.user, "User name on the device")->required();
    cmd.add_flag("--password-stdin", options.passwordStdin,
                 "Read the password from the first line of standard input (else TOVANIX_PASSWORD, else a "
                 "prompt on the terminal)");
    AddPassOptions(cmd, options);
}

void AddPassOptions(CLI::App& cmd, DEVICE_OPTIONS& options) {
    cmd.add_option("--seconds", options.seconds, "Length of each search pass in seconds")
        ->check(CLI::Range(1, 3600))
        ->capture_default_str();
    cmd.add_option("--brand", options.brands, "Brand filter of the search; repeatable; replaces Brand.ini");
    cmd.add_flag("--verbose", options.verbose, "Trace every search reply on stderr");
    AddAdapterOption(cmd, options.adapters);
}

void AddAdapterOption(CLI::App& cmd, std::vector<std::string>& adapters) {
    cmd.add_option("--adapter", adapters,
                   "Search only on this network adapter (its name, as `ip link` shows it); repeatable. "
                   "Replies that come in on other adapters are left out");
}

int CheckAdapterOption(const std::vector<std::string>& adapters) {
    if (adapters.empty())
        return kExitOk;
    const std::string problem = CheckAdapterChoice(adapters, ReadPlatformAdapters());
    if (problem.empty())
        return kExitOk;
    std::fprintf(stderr, "tovanix-cli: %s\n", problem.c_str());
    return kExitUsage;
}

// Keeps a reference to the options, not a copy: they must outlive the pass, and a selector set
// after construction but before Search still counts.
CDevicePass::CDevicePass(const DEVICE_OPTIONS& options) : m_options(options) {
    m_context.LoadBrands();
    // The loaded list is dropped, not extended: with two --brand options the search uses exactly
    // those two.
    if (!options.brands.empty()) {
        m_context.m_brands.clear();
        for (const auto& brand : options.brands)
            m_context.AddBrand(Utf8ToUtf16(brand));
    }
    EnableTrace(options.verbose);
}

// Starts with no answers and no problem from an earlier pass, but does not clear the table, so
// records merged before remain in it. With untilSelected, a 6 second pass whose device answers
// after 1.5 seconds is stopped at about 1.7, once the grace of 200 ms is over. The first wait has
// no deadline, so it can fail only through the stop request, and SelectedAt then holds a time.
void CDevicePass::Search(bool untilSelected) {
    m_answers.Clear();
    m_problem.clear();
    // Declared before the search so that it is destroyed after it; the search never outlives the
    // observer it notifies.
    CPassObserver observer(*m_context.m_pDeviceTable, m_answers, m_options);
    CDeviceSearch search;
    search.SetBrandList(m_context.m_brands);
    search.SetAdapterNames(m_options.adapters);
    search.SetPassLength(std::chrono::seconds(m_options.seconds));
    if (m_options.verbose)
        search.SetTraceSink([](const std::u16string& line) { Trace(line); });
    search.AddObserver(&observer);
    // A failed start leaves no answers, so FindDevice reports this problem with kExitFailed, not
    // as a device that was not found.
    if (!search.Start()) {
        m_problem = "cannot start the search";
        return;
    }
    // The selected device's first answer interrupts the wait; the pass then ends when its grace is
    // over, unless it has ended by itself before.
    if (untilSelected && !search.WaitIdleUntil(Clock::time_point::max(), observer.Selected()) &&
        !search.WaitIdleUntil(*observer.SelectedAt() + kSelectedGrace))
        search.Stop();
    // The whole wait when untilSelected is false, and after Stop the wait for the search to wind
    // down. The answers and the problem are read only once it is idle.
    search.WaitIdleUntil(Clock::time_point::max());
    m_problem = DescribePassProblem(search);
    WarnHiddenAdapters(search.GetHiddenAdapters());
}

DEVICE_RECORD* CDevicePass::Select(const std::u16string& mac) {
    m_context.m_selectedKey = mac;
    // Cleared before the lookup, so a MAC that is not found leaves no current device instead of
    // the one selected before.
    m_context.m_pCurrentDevice = nullptr;
    DEVICE_RECORD* record = nullptr;
    if (!m_context.m_pDeviceTable->Find(mac, record))
        return nullptr;
    m_context.m_pCurrentDevice = record;
    return record;
}

std::vector<LISTED_DEVICE> CDevicePass::Rows() const {
    std::vector<LISTED_DEVICE> rows;
    for (const PASS_ANSWER& answer : ListedAnswers(m_answers.All()))
        rows.push_back({answer.ip, answer.mac});
    return rows;
}

// False when no device has been selected. The adapters are read at the time of the call.
bool CDevicePass::SameSubnet() const {
    const DEVICE_RECORD* device = m_context.m_pCurrentDevice;
    return device && InThisSubnet(device->strIp, device->strArrivalAdapter, ReadPlatformAdapters());
}

void PrintMulticastRefusal(const MULTICAST_REFUSAL& refusal) {
    std::fprintf(stderr,
                 "tovanix-cli: refused, a multicast command would not reach this device alone: %s; "
                 "nothing sent\n",
                 Printable(Utf8ToUtf16(DescribeRefusal(refusal))).c_str());
    // Read once for all the answers. The hint is printed for each answer in this computer's
    // subnet, so devices that share a MAC can each get their own --at line.
    const std::vector<RAW_ADAPTER> adapters = ReadPlatformAdapters();
    for (const PASS_ANSWER& answer : refusal.answers)
        if (InThisSubnet(answer.ip, answer.adapter, adapters))
            std::fprintf(stderr,
                         "tovanix-cli: %s is in this computer's subnet: reach it through its web page with "
                         "--at %s\n",
                         Printable(answer.ip).c_str(), Printable(answer.ip).c_str());
}

// The sources do not fall through once chosen: with fromStdin, an exhausted input gives nothing
// even if TOVANIX_PASSWORD is set. An empty first line or an empty variable counts as an empty
// password, not as a missing one.
std::optional<std::u16string> ReadPassword(bool fromStdin) {
    if (fromStdin) {
        std::string line;
        if (!std::getline(std::cin, line))
            return std::nullopt;
        // Input with CRLF line ends leaves a carriage return after getline: "abc\r" becomes "abc".
        // Only one is removed.
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        return Utf8ToUtf16(line);
    }
    if (const char* env = std::getenv("TOVANIX_PASSWORD"))
        return Utf8ToUtf16(env);
    if (isatty(STDIN_FILENO))
        return PromptWithoutEcho();
    return std::nullopt;
}

// The device must already be selected in the pass, because SameSubnet is evaluated here, once, for
// the current device.
std::unique_ptr<CSettingFlow> MakeDeviceFlow(CDevicePass& pass, const DEVICE_RECORD& device,
                                             CSearchAgain* searchAgain, ICommandObserver* networkWatch,
                                             CSettingFlow::CommandFactory makeNetworkCommand,
                                             std::string undoes) {
    CSettingFlow::SETUP setup;
    setup.device = device;
    setup.sameSubnet = pass.SameSubnet();
    setup.makeAuthCommand = &MakeCommand<CLoginCommand>;
    // An empty factory means the default network command; a caller's factory is moved into the
    // setup.
    setup.makeNetworkCommand = makeNetworkCommand
                                   ? std::move(makeNetworkCommand)
                                   : CSettingFlow::CommandFactory(&MakeCommand<CNetworkCommand>);
    setup.searchAgain = searchAgain;
    setup.networkWatch = networkWatch;
    // These two callbacks read the pass when the flow calls them, so after another Search they
    // give the new answers. They hold a reference to it.
    setup.listedDevices = [&pass] { return pass.Rows(); };
    setup.passAnswers = [&pass] { return pass.Answers(); };
    setup.readAdapters = &ReadPlatformAdapters;
    setup.undoes = std::move(undoes);
    return std::make_unique<CSettingFlow>(std::move(setup));
}

// Every outcome but MulticastStarted is final in the first switch. A cancelled login is reported
// as NoAnswer, since the device gave no verdict.
LoginResult RunLoginFlow(CSettingFlow& flow, const std::u16string& user, const std::u16string& password) {
    switch (flow.Login(user, password)) {
    case CSettingFlow::LoginResult::LoggedIn:
        return LoginResult::Accepted;
    case CSettingFlow::LoginResult::Rejected:
        return LoginResult::Rejected;
    case CSettingFlow::LoginResult::Cancelled:
        return LoginResult::NoAnswer;
    case CSettingFlow::LoginResult::MulticastRefused:
        PrintMulticastRefusal(flow.MulticastRefusal());
        return LoginResult::Refused;
    case CSettingFlow::LoginResult::MulticastStarted:
        break;
    }
    // Reached only after a multicast login has started. Silence becomes NoAnswer, not Rejected, so
    // a caller can tell a device that did not reply from one that refused the password.
    switch (flow.WaitForMulticastAnswer()) {
    case CSettingFlow::Answer::Accepted:
        return LoginResult::Accepted;
    case CSettingFlow::Answer::Rejected:
        return LoginResult::Rejected;
    case CSettingFlow::Answer::None:
        break;
    }
    return LoginResult::NoAnswer;
}

int PrepareDevice(const DEVICE_OPTIONS& options, CDevicePass& pass, std::u16string& password,
                  DEVICE_RECORD*& device, bool wholePass) {
    if (const int rc = CheckAdapterOption(options.adapters); rc != kExitOk)
        return rc;
    // Read before the pass, so a missing password ends the run without a search that can last many
    // seconds. The caller's password is assigned only on success.
    const auto typed = ReadPassword(options.passwordStdin);
    if (!typed) {
        std::fprintf(stderr, "tovanix-cli: no password: use --password-stdin or TOVANIX_PASSWORD\n");
        return kExitUsage;
    }
    password = *typed;
    return FindDevice(options, pass, device, wholePass);
}

// Sets device only on the way to kExitOk; each failure leaves the caller's pointer as it was.
int FindDevice(const DEVICE_OPTIONS& options, CDevicePass& pass, DEVICE_RECORD*& device, bool wholePass) {
    pass.Search(!wholePass);
    const bool byMac = !options.mac.empty();
    const std::string named = byMac ? "MAC " + options.mac : "address " + options.at;
    const auto matches = MatchListedDevices(pass.Rows(), Utf8ToUtf16(options.mac), Utf8ToUtf16(options.at));
    // The pass's problem matters only when nothing matched: a device that was heard is used even
    // if the pass reported one.
    if (matches.empty()) {
        if (!pass.Problem().empty()) {
            // "Not found" is kept for a pass that ran: one that could not listen saw nothing.
            std::fprintf(stderr, "tovanix-cli: %s\n", pass.Problem().c_str());
            return kExitFailed;
        }
        std::fprintf(stderr, "tovanix-cli: no device with %s answered the search\n", named.c_str());
        return kExitNotFound;
    }
    const std::vector<PASS_ANSWER> answers = pass.Answers();
    // Skipped for --at, where the address has already told devices of one MAC apart; the block
    // after Select handles that case.
    if (byMac && IsDuplicateMac(answers, matches.front().mac)) {
        // The MAC does not say which of the devices is meant, whatever the path.
        const MULTICAST_REFUSAL refusal = CheckMulticastTarget(answers, matches.front().mac, {}, u"");
        std::fprintf(stderr, "tovanix-cli: %s names several devices (%s); choose one with --at ADDRESS\n",
                     named.c_str(), Printable(Utf8ToUtf16(DescribeRefusal(refusal))).c_str());
        return kExitFailed;
    }
    // Reached with --at when devices with different MACs answered from one address, or with --mac
    // when their MAC texts differ only in form. The advice names the other selector, since
    // repeating the same one would match them all again.
    if (matches.size() > 1) {
        std::string macs;
        for (const auto& match : matches)
            macs += (macs.empty() ? "" : ", ") + Printable(match.mac);
        std::fprintf(stderr, "tovanix-cli: %zu devices answered with %s: %s; %s\n", matches.size(),
                     named.c_str(), macs.c_str(), byMac ? "choose one with --at" : "choose one with --mac");
        return kExitFailed;
    }
    device = pass.Select(matches.front().mac);
    if (device && IsDuplicateMac(answers, matches.front().mac)) {
        // The table merged the devices of this MAC into one record: the web path must use the
        // chosen answer's own address, port and adapter.
        for (const PASS_ANSWER& answer : answers) {
            // Both MAC and address must agree. If two devices share a MAC at host numbers 10 and
            // 20 and the merged record holds 20, --at with the first address puts 10 back, along
            // with that answer's port and adapter.
            if (answer.mac == matches.front().mac && answer.ip == matches.front().ip) {
                device->strIp = answer.ip;
                device->Http.nPort = answer.port;
                device->strArrivalAdapter = answer.adapter;
            }
        }
    }
    return kExitOk;
}

std::string Message(StringId id) {
    return Utf16ToUtf8(UiString(id));
}
