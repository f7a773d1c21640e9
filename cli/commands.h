// Each subcommand of tovanix-cli lives in its own file and registers itself on the app here.
// A subcommand's callback stores its exit code in CliExitCode().
#pragma once

#include <CLI/CLI.hpp>

// Exit codes shared by every subcommand.
inline constexpr int kExitOk = 0;
inline constexpr int kExitFailed = 1;
inline constexpr int kExitNotFound = 2;
inline constexpr int kExitUsage = 64;

int& CliExitCode();

void RegisterStringsCommand(CLI::App& app);
void RegisterSearchCommand(CLI::App& app);
void RegisterLoginCommand(CLI::App& app);
void RegisterGetNetworkCommand(CLI::App& app);
void RegisterSetNetworkCommand(CLI::App& app);
void RegisterDoctorCommand(CLI::App& app);
void RegisterBatchNetworkCommand(CLI::App& app);
