// The registry of the device commands: every command the program runs is made here, and the
// registry holds it beside its callers. A command's worker may still listen after the dialog, flow
// or subcommand that started it has gone, so the registry keeps each command until it has ended
// and nobody else holds it, and then frees it on a caller's thread (the command joins its workers,
// which must never happen on one of them): when the next command is made, and at shutdown.
//
// Exit sequence: the main window detaches its observer with DetachCommandObserver while it still
// exists (this waits for a call into it that is under way, see ICommandObserver). When the program
// ends, either main calls ShutdownCommands() or exit() runs it, installed with the first command:
// it stops every run, drops all observers without calling them, waits a bounded time for the
// workers, whose waits the stop wakes at once, and frees the commands that have ended. A command
// whose worker is still running after that (only one stuck in a call into an observer that never
// returns) is left behind: the registry is never destroyed, so static destruction cannot pull the
// command from under its worker.
#pragma once

#include "commands/CMulticastCommand.h"

#include <chrono>
#include <cstddef>
#include <memory>
#include <type_traits>

class ICommandObserver;

// How long ShutdownCommands waits for the workers: a stopped worker ends at once, unless a call into
// an observer holds it.
inline constexpr std::chrono::milliseconds kCommandShutdownWait{3000};

// Frees the ended commands that nobody holds, then keeps this one. Called from any thread but a
// command's worker (observer calls make no command).
void RegisterCommand(std::shared_ptr<CMulticastCommand> command);

// Makes a command of this kind and keeps it in the registry.
template <class Command> std::shared_ptr<Command> MakeCommand() {
    static_assert(std::is_base_of_v<CMulticastCommand, Command>);
    auto command = std::make_shared<Command>();
    RegisterCommand(command);
    return command;
}

// Frees every command that has ended (no worker left, not even one finishing its calls into the
// observers) and that only the registry holds. Never on a command's worker.
void FreeEndedCommands();
// The commands the registry holds now.
size_t RegisteredCommandCount();

// Takes the observer off every command, waiting for a call into it that is under way.
void DetachCommandObserver(ICommandObserver* observer);

// Stops every command for good (later starts are refused), waits at most `wait` for their workers
// to end and frees the commands that have ended. True when none is left running.
bool ShutdownCommands(std::chrono::milliseconds wait = kCommandShutdownWait);

bool CommandsShuttingDown();
