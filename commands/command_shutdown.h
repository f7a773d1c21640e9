// Command objects outlive the dialogs that start them and are never freed, so their workers may
// still be listening when the program ends. Every command registers itself here; the window
// detaches its observer from all of them before it goes, and the program stops them before it
// exits.
//
// Exit sequence: the main window detaches its observer with DetachCommandObserver while it still
// exists (this waits for a call into it that is under way, see ICommandObserver). When the program
// ends, either main calls ShutdownCommands() or exit() runs it, installed with the first command:
// it stops every run, drops all observers without calling them, and waits a bounded time for the
// workers, whose waits the stop wakes at once. A worker that is still running after that
// (only one stuck in a call into an observer that never returns) is left behind: it touches nothing
// but its own command object, which is never freed, and its own socket, so static destruction
// cannot pull anything from under it.
#pragma once

#include <chrono>

class CMulticastCommand;
class ICommandObserver;

// How long ShutdownCommands waits for the workers: a stopped worker ends at once, unless a call into
// an observer holds it.
inline constexpr std::chrono::milliseconds kCommandShutdownWait{3000};

void RegisterCommand(CMulticastCommand* command);
void UnregisterCommand(CMulticastCommand* command);

// Takes the observer off every command, waiting for a call into it that is under way.
void DetachCommandObserver(ICommandObserver* observer);

// Stops every command for good (later starts are refused) and waits at most `wait` for their
// workers to end. True when none is left running.
bool ShutdownCommands(std::chrono::milliseconds wait = kCommandShutdownWait);

bool CommandsShuttingDown();
