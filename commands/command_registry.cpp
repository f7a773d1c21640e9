#include "commands/command_registry.h"

#include <atomic>
#include <cstdlib>
#include <mutex>
#include <vector>

namespace {

using Commands = std::vector<std::shared_ptr<CMulticastCommand>>;

struct Registry {
    std::mutex lock;
    Commands commands;
    std::atomic<bool> shuttingDown{false};
};

// Never destroyed, so that the exit handler and late workers find it intact during static
// destruction.
Registry& TheRegistry() {
    static Registry* registry = new Registry;
    return *registry;
}

// References of their own, so that every command stays alive while it is called without the lock.
Commands Snapshot() {
    Registry& r = TheRegistry();
    std::lock_guard lock(r.lock);
    return r.commands;
}

void ShutdownAtExit() {
    ShutdownCommands();
}

} // namespace

void RegisterCommand(std::shared_ptr<CMulticastCommand> command) {
    static std::once_flag atExit;
    std::call_once(atExit, [] { std::atexit(ShutdownAtExit); });
    FreeEndedCommands();
    Registry& r = TheRegistry();
    std::lock_guard lock(r.lock);
    r.commands.push_back(std::move(command));
}

void FreeEndedCommands() {
    Registry& r = TheRegistry();
    Commands freed;
    {
        std::lock_guard lock(r.lock);
        // A count of one is final here: nobody else holds the command, and a reference can only
        // come from the registry, under this lock. An ended command starts no run by itself.
        Commands kept;
        for (auto& command : r.commands) {
            const bool ended = command.use_count() == 1 && command->HasEnded();
            (ended ? freed : kept).push_back(std::move(command));
        }
        r.commands.swap(kept);
    }
    // Destroyed here, outside the lock: each joins the workers it still has, which have ended.
}

size_t RegisteredCommandCount() {
    Registry& r = TheRegistry();
    std::lock_guard lock(r.lock);
    return r.commands.size();
}

void DetachCommandObserver(ICommandObserver* observer) {
    for (const auto& command : Snapshot())
        command->RemoveObserver(observer);
}

bool ShutdownCommands(std::chrono::milliseconds wait) {
    TheRegistry().shuttingDown = true;
    bool idle = true;
    {
        const Commands commands = Snapshot();
        for (const auto& command : commands)
            command->Abandon();
        const auto deadline = std::chrono::steady_clock::now() + wait;
        for (const auto& command : commands)
            idle = command->WaitIdleUntil(deadline) && idle;
    }
    FreeEndedCommands();
    return idle;
}

bool CommandsShuttingDown() {
    return TheRegistry().shuttingDown;
}
