// The device commands the dialogs start. A command's worker keeps listening for the device's answer
// (30 seconds) after the dialog that started it has closed, and reports to the main window's
// searches after a change, so a command is never freed: each one made here is kept until the
// process ends (the exit sequence of command_shutdown.h stops their workers).
#pragma once

class IDeviceCommand;

// Makes a command that lives for the rest of the process. Called from any thread.
IDeviceCommand* MakeKeptAuthCommand();    // authentication, for the Login dialog's multicast fallback
IDeviceCommand* MakeKeptNetworkCommand(); // network configuration, for the Setting dialog's multicast path
