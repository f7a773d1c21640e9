// tovanix-cli get-network: the network settings a device reports through its web interface.
#include "base/text.h"
#include "cli/commands.h"
#include "cli/device_access.h"
#include "cli/printable.h"
#include "web/CCgiSession.h"
#include "web/cgi_codes.h"

#include <cstdio>
#include <memory>
#include <nlohmann/json.hpp>

namespace {

// Logs in to one device's web interface, reads its network settings and prints them as JSON or as
// tab-separated lines. PrepareDevice supplies the password and the device record, or an exit code
// that ends the command. The session is then opened, logged in, read and closed in that order,
// before either result code is judged.
struct GetOptions {
    DEVICE_OPTIONS device;
    bool json = false;
};

int RunGetNetwork(const GetOptions& options) {
    CDevicePass pass(options.device);
    std::u16string password;
    DEVICE_RECORD* device = nullptr;
    if (const int rc = PrepareDevice(options.device, pass, password, device); rc != kExitOk)
        return rc;
    const std::u16string user = Utf8ToUtf16(options.device.user);
    CCgiSession session;
    session.Open(user, password, device->MakeWebUrl());
    const int login = session.Login(user, password);
    NETWORK_INFO info;
    // Settings are asked for only after a good login; otherwise the login's code is carried over,
    // so the later test of read covers both steps.
    const int read = login == CGI_OK ? session.GetNetworkInfo(info) : login;
    // Closed before the error checks, so each of the returns below leaves the session closed.
    session.Close();
    // Tested first because read holds the same code in this case, and the general message would
    // hide that the login was refused.
    if (login == CGI_UNAUTHORIZED) {
        std::fprintf(stderr, "%s\n", Message(IDS_INVALID_LOGIN).c_str());
        return kExitFailed;
    }
    if (read != CGI_OK) {
        std::fprintf(stderr, "tovanix-cli: the device's web interface did not give its settings (%s)\n",
                     CgiResultText(read).c_str());
        // A web interface that stays silent is no answer; any other failure is a failure.
        return read == CGI_TIMEOUT ? kExitNotFound : kExitFailed;
    }
    // One table feeds both forms, which keeps their keys and order the same.
    const std::pair<const char*, std::u16string> fields[] = {
        {"hostname", info.strHostName},      {"ip", info.strIpAddress},      {"mask", info.strSubnetMask},
        {"gateway", info.strDefaultGateway}, {"dns1", info.strPreferredDns}, {"dns2", info.strAlternateDns}};
    if (options.json) {
        nlohmann::ordered_json out;
        // The JSON gives the mode as a boolean, where the text form says static or dhcp.
        out["static"] = info.bStatic;
        for (const auto& [key, value] : fields)
            out[key] = Utf16ToUtf8(value);
        std::printf("%s\n",
                    out.dump(2, ' ', false, nlohmann::ordered_json::error_handler_t::replace).c_str());
    } else {
        std::printf("mode\t%s\n", info.bStatic ? "static" : "dhcp");
        for (const auto& [key, value] : fields)
            std::printf("%s\t%s\n", key, Printable(value).c_str());
    }
    return kExitOk;
}

} // namespace

Subcommand RegisterGetNetworkCommand(CLI::App& app) {
    // The callback keeps a share of the options, which the parser fills later.
    auto options = std::make_shared<GetOptions>();
    auto* cmd =
        app.add_subcommand("get-network", "Read a device's network settings through its web interface");
    cmd->footer(kDeviceExitCodes);
    AddDeviceOptions(*cmd, options->device);
    cmd->add_flag("--json", options->json, "Print the settings as a JSON object");
    return {cmd, [options] { return RunGetNetwork(*options); }};
}
