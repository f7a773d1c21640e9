// The command registry without sockets: which commands it frees, and that an observer a command
// owns goes with it. A command whose run listens is kept: test_commands_lab.
#include "RecordingObserver.h"
#include "commands/CLoginCommand.h"
#include "commands/CNetworkCommand.h"
#include "commands/command_registry.h"

#include <gtest/gtest.h>
#include <memory>

namespace {

TEST(CommandRegistry, FreesAnEndedCommandThatNobodyHoldsWithTheObserverItOwns) {
    RecordingObserver observer;
    bool ownedGone = false;
    const auto held = MakeCommand<CLoginCommand>();
    held->AddObserver(&observer);
    std::weak_ptr<CNetworkCommand> dropped;
    {
        const auto network = MakeCommand<CNetworkCommand>();
        network->AddObserver(&observer);
        network->AddOwnedObserver(std::make_unique<GoneFlagObserver>(ownedGone));
        dropped = network;
    }
    EXPECT_FALSE(dropped.expired()) << "only a caller's thread frees a command";
    EXPECT_FALSE(ownedGone);

    const std::weak_ptr<CLoginCommand> next = MakeCommand<CLoginCommand>(); // making one frees the ended
    EXPECT_TRUE(dropped.expired());
    EXPECT_TRUE(ownedGone);
    EXPECT_FALSE(next.expired());
    FreeEndedCommands();
    EXPECT_TRUE(next.expired());
    const std::weak_ptr<CLoginCommand> kept = held;
    EXPECT_FALSE(kept.expired()) << "a command the caller holds stays";

    // Reaches the command that is left and nothing freed.
    DetachCommandObserver(&observer);
    EXPECT_EQ(RegisteredCommandCount(), 1u);
}

} // namespace
