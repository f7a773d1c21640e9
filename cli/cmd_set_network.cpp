// tovanix-cli set-network: what a user does in the Setting dialog. Log in (web, else multicast), open
// the settings (read from a device in this subnet, else proposed from the local adapter), replace the
// shown values with those given, check them, then write them through the web interface or send them
// by the multicast command, and search again as the main window does. Every change is journaled.
#include "base/text.h"
#include "cli/commands.h"
#include "cli/device_access.h"
#include "cli/network_change.h"

#include <cstdio>
#include <memory>
#include <optional>

namespace {

struct SetOptions {
    DEVICE_OPTIONS device;
    bool dhcp = false;
    bool staticIp = false;
    std::optional<std::string> ip, mask, gateway, dns1, dns2;
};

int RunSetNetwork(const SetOptions& options) {
    NETWORK_VALUES given;
    const std::pair<const std::optional<std::string>*, Octets*> typed[] = {{&options.ip, &given.ip},
                                                                           {&options.mask, &given.mask},
                                                                           {&options.gateway, &given.gateway},
                                                                           {&options.dns1, &given.dns1},
                                                                           {&options.dns2, &given.dns2}};
    for (const auto& [text, octets] : typed) {
        if (*text && !ParseStrictOctets(**text, *octets)) {
            std::fprintf(stderr, "tovanix-cli: not a dotted IPv4 address: %s\n", (*text)->c_str());
            return kExitUsage;
        }
    }
    CDevicePass pass(options.device);
    std::u16string password;
    DEVICE_RECORD* device = nullptr;
    // The whole pass: the new address is checked against every device that answered.
    if (const int rc = PrepareDevice(options.device, pass, password, device, true); rc != kExitOk)
        return rc;
    NETWORK_CHANGE change;
    change.values = [&options, &given](const SETTINGS_OPENING& opening) {
        NETWORK_VALUES values;
        values.dhcp = options.dhcp;
        values.hostName = opening.hostName;
        values.ip = options.ip ? given.ip : opening.ip;
        values.mask = options.mask ? given.mask : opening.mask;
        values.gateway = options.gateway ? given.gateway : opening.gateway;
        values.dns1 = options.dns1 ? given.dns1 : opening.dns1;
        values.dns2 = options.dns2 ? given.dns2 : opening.dns2;
        return values;
    };
    std::string journalId;
    const int rc =
        RunNetworkChange(pass, *device, Utf8ToUtf16(options.device.user), password, change, journalId);
    if (rc == kExitOk)
        PrintRows(pass);
    return rc;
}

} // namespace

Subcommand RegisterSetNetworkCommand(CLI::App& app) {
    auto options = std::make_shared<SetOptions>();
    auto* cmd =
        app.add_subcommand("set-network", "Change a device's network settings: DHCP, or a static address");
    cmd->footer(kDeviceExitCodes);
    AddDeviceOptions(*cmd, options->device);
    auto* mode = cmd->add_option_group("mode");
    mode->add_flag("--dhcp", options->dhcp, "Obtain the address by DHCP");
    mode->add_flag("--static", options->staticIp, "Use a static address");
    mode->require_option(1);
    cmd->add_option("--ip", options->ip, "IP address (else the one shown when the settings open)");
    cmd->add_option("--mask", options->mask, "Subnet mask");
    cmd->add_option("--gateway", options->gateway, "Default gateway");
    cmd->add_option("--dns1", options->dns1, "Preferred DNS server");
    cmd->add_option("--dns2", options->dns2, "Alternate DNS server");
    return {cmd, [options] { return RunSetNetwork(*options); }};
}
