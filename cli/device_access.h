// What the device subcommands of tovanix-cli share: finding the device by a search pass, reading
// the password without putting it on the command line, and the login flow of the Login dialog.
#pragma once

#include "app/CAppContext.h"
#include "app/CSettingFlow.h"
#include "app/network_settings.h"
#include "app/pass_answers.h"
#include "app/string_ids.h"

#include <CLI/CLI.hpp>
#include <functional>
#include <optional>
#include <string>
#include <vector>

// Options every device subcommand takes.
struct DEVICE_OPTIONS {
    std::string mac; // loose: letter case and '-' or ':' separators do not matter
    std::string at;  // the address the device answered with; exactly one of mac and at is given
    std::string user;
    bool passwordStdin = false;
    int seconds = 6;
    std::vector<std::string> brands;
    bool verbose = false;
    std::vector<std::string> adapters; // search only on these; empty: every usable adapter
};
// The options of the search pass that every searching subcommand takes: --seconds, --brand, --verbose.
void AddPassOptions(CLI::App& cmd, DEVICE_OPTIONS& options);
// The device selector, user and password options, and the pass options.
void AddDeviceOptions(CLI::App& cmd, DEVICE_OPTIONS& options);
// --adapter NAME, repeatable.
void AddAdapterOption(CLI::App& cmd, std::vector<std::string>& adapters);
// kExitOk when every adapter named is usable (or none is named); else kExitUsage after a line on
// stderr naming the usable ones.
int CheckAdapterOption(const std::vector<std::string>& adapters);

// A search pass's devices: the context's table plus the rows in order of arrival.
class CDevicePass {
public:
    explicit CDevicePass(const DEVICE_OPTIONS& options);

    // Runs one search pass, merging every device into the table as the main window does. With
    // `untilSelected` the pass ends shortly after the device of the options has answered.
    void Search(bool untilSelected = false);
    // Why the last pass may not have reached the devices: empty when it ran normally, else one line
    // for the user (the port is held, and by whom; no adapter could join the group; it failed).
    const std::string& Problem() const { return m_problem; }
    // The table's record for the MAC, made the context's current device; null when not found.
    DEVICE_RECORD* Select(const std::u16string& mac);
    // The listed devices (IP and MAC of every row), as the duplicate-address check reads them: one
    // row per MAC, except one per address for a MAC that several devices answered with.
    std::vector<LISTED_DEVICE> Rows() const;
    // Every distinct answer of the pass.
    std::vector<PASS_ANSWER> Answers() const { return m_answers.All(); }
    // The selected device shares the first three numbers of the address of the adapter its reply
    // arrived on.
    bool SameSubnet() const;

    CAppContext& Context() { return m_context; }

private:
    const DEVICE_OPTIONS& m_options;
    CAppContext m_context;
    CPassAnswers m_answers;
    std::string m_problem;
};

// The password from standard input (--password-stdin, first line), TOVANIX_PASSWORD, or a prompt
// without echo on a terminal. Nothing when none of these is available.
std::optional<std::u16string> ReadPassword(bool fromStdin);

// The Setting flow the GUI runs, for the selected device of the pass: commands of the command
// registry, the pass's rows for the duplicate-address check, this computer's adapters.
// `searchAgain` searches again after a write, as the main window does; `networkWatch` also hears
// the network command. `makeNetworkCommand` replaces the default network command (to wait for its
// worker). `undoes` names the journaled change that the flow's apply undoes.
std::unique_ptr<CSettingFlow> MakeDeviceFlow(CDevicePass& pass, const DEVICE_RECORD& device,
                                             CSearchAgain* searchAgain = nullptr,
                                             ICommandObserver* networkWatch = nullptr,
                                             CSettingFlow::CommandFactory makeNetworkCommand = {},
                                             std::string undoes = {});

enum class LoginResult { Accepted, Rejected, NoAnswer, Refused };
// The Login dialog's part of the flow: the web login first; a device that does not settle it over
// HTTP is asked by the flow's multicast login, whose answer is awaited (up to its listening period).
// Refused (told on stderr, nothing sent) when a multicast login could reach other devices too.
LoginResult RunLoginFlow(CSettingFlow& flow, const std::u16string& user, const std::u16string& password);

// Reads the password, runs the search pass and selects the device that --mac or --at names.
// kExitOk when ready; otherwise the exit code, after a message on stderr: kExitFailed when the pass
// could not search or the selector names more than one device, kExitNotFound when a pass that ran
// did not see it. `wholePass` keeps the pass running after the device answered (set-network checks
// the new address against every device).
int PrepareDevice(const DEVICE_OPTIONS& options, CDevicePass& pass, std::u16string& password,
                  DEVICE_RECORD*& device, bool wholePass = false);
// PrepareDevice once the password is known: the search pass and the selection.
int FindDevice(const DEVICE_OPTIONS& options, CDevicePass& pass, DEVICE_RECORD*& device, bool wholePass);

// Tells on stderr why a multicast command for the device is refused (nothing is sent), and how a
// device in this computer's subnet is reached by its web page instead.
void PrintMulticastRefusal(const MULTICAST_REFUSAL& refusal);

// Why a finished search pass may not have reached the devices, as one line for the user; empty
// when it ran normally. Names the port's holder when it can be found.
class CDeviceSearch;
std::string DescribePassProblem(const CDeviceSearch& search);

// A message of the string table in the CLI's language (English), for stderr.
std::string Message(StringId id);
