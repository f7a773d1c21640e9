#include "commands/command_shutdown.h"

#include "commands/CMulticastCommand.h"

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <mutex>
#include <vector>

namespace {

struct Registry {
    std::mutex lock;
    std::vector<CMulticastCommand*> commands;
    std::atomic<bool> shuttingDown{false};
};

// Never destroyed, so that the exit handler and late workers find it intact during static
// destruction.
Registry& TheRegistry() {
    static Registry* registry = new Registry;
    return *registry;
}

bool IsRegistered(Registry& r, CMulticastCommand* command) {
    return std::find(r.commands.begin(), r.commands.end(), command) != r.commands.end();
}

void ShutdownAtExit() {
    ShutdownCommands();
}

} // namespace

void RegisterCommand(CMulticastCommand* command) {
    static std::once_flag atExit;
    std::call_once(atExit, [] { std::atexit(ShutdownAtExit); });
    Registry& r = TheRegistry();
    std::lock_guard lock(r.lock);
    if (!IsRegistered(r, command))
        r.commands.push_back(command);
}

void UnregisterCommand(CMulticastCommand* command) {
    Registry& r = TheRegistry();
    std::lock_guard lock(r.lock);
    std::erase(r.commands, command);
}

void DetachCommandObserver(ICommandObserver* observer) {
    Registry& r = TheRegistry();
    // The lock keeps every command alive while a call into the observer is waited for; observer
    // calls neither make nor destroy commands.
    std::lock_guard lock(r.lock);
    for (CMulticastCommand* command : r.commands)
        command->RemoveObserver(observer);
}

bool ShutdownCommands(std::chrono::milliseconds wait) {
    Registry& r = TheRegistry();
    r.shuttingDown = true;
    {
        std::lock_guard lock(r.lock);
        for (CMulticastCommand* command : r.commands)
            command->Abandon();
    }
    const auto deadline = std::chrono::steady_clock::now() + wait;
    // The lock stays held, so no command is destroyed while its workers are waited for.
    std::lock_guard lock(r.lock);
    bool idle = true;
    for (CMulticastCommand* command : r.commands)
        idle = command->WaitIdleUntil(deadline) && idle;
    return idle;
}

bool CommandsShuttingDown() {
    return TheRegistry().shuttingDown;
}
