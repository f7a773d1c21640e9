#include "ui/common/device_commands.h"

#include "commands/CBCMulticastAuth.h"
#include "commands/CBCMulticastNetwork.h"

#include <memory>
#include <mutex>
#include <vector>

namespace {

// Never destroyed: static destruction must not free a command whose worker may still run.
std::vector<std::unique_ptr<IAuth>>& KeptCommands() {
    static auto* commands = new std::vector<std::unique_ptr<IAuth>>;
    return *commands;
}

template <class Command> IAuth* Keep() {
    // A batch of address changes makes commands from its workers, several at once.
    static std::mutex lock;
    std::lock_guard guard(lock);
    auto& kept = KeptCommands();
    kept.push_back(std::make_unique<Command>());
    return kept.back().get();
}

} // namespace

IAuth* MakeKeptAuthCommand() {
    return Keep<CBCMulticastAuth>();
}

IAuth* MakeKeptNetworkCommand() {
    return Keep<CBCMulticastNetwork>();
}
