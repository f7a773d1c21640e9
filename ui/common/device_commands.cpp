#include "ui/common/device_commands.h"

#include "commands/CLoginCommand.h"
#include "commands/CNetworkCommand.h"

#include <memory>
#include <mutex>
#include <vector>

namespace {

// Never destroyed: static destruction must not free a command whose worker may still run.
std::vector<std::unique_ptr<IDeviceCommand>>& KeptCommands() {
    static auto* commands = new std::vector<std::unique_ptr<IDeviceCommand>>;
    return *commands;
}

template <class Command> IDeviceCommand* Keep() {
    // A batch of address changes makes commands from its workers, several at once.
    static std::mutex lock;
    std::lock_guard guard(lock);
    auto& kept = KeptCommands();
    kept.push_back(std::make_unique<Command>());
    return kept.back().get();
}

} // namespace

IDeviceCommand* MakeKeptAuthCommand() {
    return Keep<CLoginCommand>();
}

IDeviceCommand* MakeKeptNetworkCommand() {
    return Keep<CNetworkCommand>();
}
