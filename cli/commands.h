// Each subcommand of tovanix-cli lives in its own file and registers itself on the app here. A
// registration returns the subcommand and the function that runs it once its options are parsed.
#pragma once

#include <CLI/CLI.hpp>
#include <functional>

// Exit codes shared by every subcommand.
inline constexpr int kExitOk = 0;
inline constexpr int kExitFailed = 1;
inline constexpr int kExitNotFound = 2;
inline constexpr int kExitUsage = 64;

// The one table of exit codes of the device commands (login, get-network, set-network,
// batch-network): the same event gives the same code in each. Their --help ends with it.
inline constexpr char kDeviceExitCodes[] =
    "Exit codes: 0 done; 1 refused, rejected or failed (also: two devices match, or the search could not "
    "run); 2 not found or no answer; 64 usage.";

struct Subcommand {
    CLI::App* app = nullptr;
    // Runs the subcommand with its parsed options and returns its exit code.
    std::function<int()> run;
};

Subcommand RegisterStringsCommand(CLI::App& app);
Subcommand RegisterSearchCommand(CLI::App& app);
Subcommand RegisterLoginCommand(CLI::App& app);
Subcommand RegisterGetNetworkCommand(CLI::App& app);
Subcommand RegisterSetNetworkCommand(CLI::App& app);
Subcommand RegisterDoctorCommand(CLI::App& app);
Subcommand RegisterBatchNetworkCommand(CLI::App& app);
Subcommand RegisterCheckCommand(CLI::App& app);
Subcommand RegisterReportCommand(CLI::App& app);
Subcommand RegisterJournalCommand(CLI::App& app);
Subcommand RegisterUndoCommand(CLI::App& app);
