// tovanix-cli set-network: what a user does in the Setting dialog. Log in (web, else multicast), open
// the settings (read from a device in this subnet, else proposed from the local adapter), replace the
// shown values with those given, check them, then write them through the web interface or send them
// by the multicast command, and search again as the main window does.
#include "app/device_flows.h"
#include "base/text.h"
#include "cli/commands.h"
#include "cli/device_access.h"
#include "cli/printable.h"
#include "commands/CNetworkCommand.h"
#include "commands/ICommandObserver.h"
#include "web/cgi_codes.h"

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

namespace {

struct SetOptions {
    DEVICE_OPTIONS device;
    bool dhcp = false;
    bool staticIp = false;
    std::optional<std::string> ip, mask, gateway, dns1, dns2;
};

void PrintRows(CDevicePass& pass) {
    for (const auto& row : pass.Rows())
        std::printf("%s\t%s\n", Printable(row.ip).c_str(), Printable(row.mac).c_str());
    std::fflush(stdout);
}

// The main window's part after the network command's answer: search, wait, search again.
class CSearchAgain : public ICommandObserver {
public:
    explicit CSearchAgain(CDevicePass& pass) : m_pass(pass) {}

    void OnAuthResult(DEVICE_RECORD, int32_t) override {}
    void StartSearch() override {
        m_pass.Search();
        std::lock_guard lock(m_mutex);
        if (++m_searches == 2)
            m_done.notify_all();
    }
    void WaitProcessingEvents(int ms) override { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); }

    // True once both searches ran; false when the command's workers ended without an answer.
    bool Wait(const CNetworkCommand& command) {
        std::unique_lock lock(m_mutex);
        while (m_searches < 2 && command.GetThreadCount() > 0)
            m_done.wait_for(lock, std::chrono::milliseconds(100));
        return m_searches >= 2;
    }

private:
    CDevicePass& m_pass;
    std::mutex m_mutex;
    std::condition_variable m_done;
    int m_searches = 0;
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
    const std::u16string user = Utf8ToUtf16(options.device.user);
    CSearchAgain observer(pass);
    // Kept for the process like every command: its worker may outlive this function.
    CNetworkCommand* network = nullptr;
    const auto flow = MakeDeviceFlow(pass, *device, &observer, [&network] {
        static auto* kept = new std::vector<std::unique_ptr<CNetworkCommand>>;
        network = kept->emplace_back(std::make_unique<CNetworkCommand>()).get();
        return network;
    });
    switch (RunLoginFlow(*flow, user, password)) {
    case LoginResult::Accepted:
        break;
    case LoginResult::Rejected:
        std::fprintf(stderr, "%s\n", Message(IDS_INVALID_LOGIN).c_str());
        return kExitFailed;
    case LoginResult::NoAnswer:
        std::fprintf(stderr, "tovanix-cli: the device did not answer the login\n");
        return kExitFailed;
    }

    const SETTINGS_OPENING opening = flow->Open();
    NETWORK_VALUES values;
    values.dhcp = options.dhcp;
    values.hostName = opening.hostName;
    values.ip = options.ip ? given.ip : opening.ip;
    values.mask = options.mask ? given.mask : opening.mask;
    values.gateway = options.gateway ? given.gateway : opening.gateway;
    values.dns1 = options.dns1 ? given.dns1 : opening.dns1;
    values.dns2 = options.dns2 ? given.dns2 : opening.dns2;

    const ApplyCheck check = flow->Check(values);
    if (check != ApplyCheck::Ok) {
        std::fprintf(stderr, "%s\n", Message(static_cast<StringId>(check)).c_str());
        return kExitFailed;
    }

    if (flow->ChoosesWebPath(values, opening.reference)) {
        std::fprintf(stderr, "tovanix-cli: writing the settings through the device's web interface\n");
        // A write that went through makes the flow search again, as the main window does.
        const WEB_APPLY_RESULT result = flow->ApplyWeb(values);
        if (result.loginFailed) {
            std::fprintf(stderr, "%s\n", Message(IDS_ERROR).c_str());
            return kExitFailed;
        }
        if (!result.searchAgain) {
            std::fprintf(stderr, "tovanix-cli: the device did not take the settings (%s)\n",
                         CgiResultText(result.result).c_str());
            return kExitFailed;
        }
        PrintRows(pass);
        return kExitOk;
    }

    std::fprintf(stderr, "tovanix-cli: sending the settings by multicast\n");
    const bool started = flow->ApplyMulticast(values);
    // The observer goes with this function: the command lets go of it first, whatever happened.
    const bool answered = started && network && observer.Wait(*network);
    if (network) {
        network->Stop();
        network->RemoveObserver(&observer);
    }
    if (!started) {
        std::fprintf(stderr, "tovanix-cli: cannot send the command\n");
        return kExitFailed;
    }
    if (!answered) {
        std::fprintf(stderr, "tovanix-cli: the device did not answer the command\n");
        return kExitFailed;
    }
    PrintRows(pass);
    return kExitOk;
}

} // namespace

Subcommand RegisterSetNetworkCommand(CLI::App& app) {
    auto options = std::make_shared<SetOptions>();
    auto* cmd = app.add_subcommand(
        "set-network",
        "Change a device's network settings: DHCP, or a static address. Exit 0 done, 1 refused, "
        "failed, ambiguous or could not search, 2 not found");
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
