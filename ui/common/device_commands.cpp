#include "ui/common/device_commands.h"

#include "commands/CBCMulticastAuth.h"
#include "commands/CBCMulticastNetwork.h"

#include <memory>
#include <vector>

namespace {

// Never destroyed: static destruction must not free a command whose worker may still run.
std::vector<std::unique_ptr<IAuth>>& KeptCommands() {
    static auto* commands = new std::vector<std::unique_ptr<IAuth>>;
    return *commands;
}

template <class Command> IAuth* Keep() {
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
