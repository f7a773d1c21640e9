// tovanix-cli login: the Login dialog's flow for one device found by a search pass.
#include "base/text.h"
#include "cli/commands.h"
#include "cli/device_access.h"

#include <cstdio>
#include <memory>

namespace {

// Finds the device, runs the login flow with the given user and turns the result into an exit
// code; PrepareDevice has to succeed first, because the device pointer that the flow is built on
// is null until then.
int RunLogin(const DEVICE_OPTIONS& options) {
    CDevicePass pass(options);
    std::u16string password;
    DEVICE_RECORD* device = nullptr;
    if (const int rc = PrepareDevice(options, pass, password, device); rc != kExitOk)
        return rc;
    const auto flow = MakeDeviceFlow(pass, *device);
    switch (RunLoginFlow(*flow, Utf8ToUtf16(options.user), password)) {
    case LoginResult::Accepted:
        std::printf("accepted\n");
        return kExitOk;
    case LoginResult::Rejected:
        std::fprintf(stderr, "%s\n", Message(IDS_INVALID_LOGIN).c_str());
        return kExitFailed;
    // Ends with the same code as Rejected, but prints no message here.
    case LoginResult::Refused:
        return kExitFailed;
    // Leaves the switch for the message below and the not-found code, so a script can tell silence
    // from a rejected login.
    case LoginResult::NoAnswer:
        break;
    }
    std::fprintf(stderr, "tovanix-cli: the device did not answer the login\n");
    return kExitNotFound;
}

} // namespace

Subcommand RegisterLoginCommand(CLI::App& app) {
    auto options = std::make_shared<DEVICE_OPTIONS>();
    auto* cmd = app.add_subcommand(
        "login", "Log in to a device: by its web interface, or by multicast when it does not answer on HTTP");
    cmd->footer(kDeviceExitCodes);
    AddDeviceOptions(*cmd, *options);
    return {cmd, [options] { return RunLogin(*options); }};
}
