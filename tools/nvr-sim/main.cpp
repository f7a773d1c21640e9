// tovanix-nvr-sim: simulated network video recorders. One process runs one device or many and
// answers Tovanix on every IPv4 adapter of its machine (or network namespace).
#include "CommandResponder.h"
#include "RequestLog.h"
#include "SearchResponder.h"
#include "SimConfig.h"
#include "SimEndpoint.h"
#include "SimWebServer.h"
#include "address_change.h"
#include "discovery/packets.h"
#include "program_version.h"

#include <CLI/CLI.hpp>
#include <arpa/inet.h>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <vector>

namespace {

// main returns 64 for bad or conflicting options, 78 for a device file that cannot be used, and 1
// when the endpoint or the log file cannot be opened.
constexpr int kExitOk = 0;
constexpr int kExitFailed = 1;
constexpr int kExitUsage = 64;
constexpr int kExitConfig = 78;
constexpr int kMaxBurst = 10000;
constexpr char kPasswordVariable[] = "TOVANIX_SIM_PASSWORD";

// A signal handler may do very little, so OnSignal just sets this flag. The main loop tests it
// once per pass, after Receive has returned, and then leaves main normally so that destructors
// run.
volatile std::sig_atomic_t g_stop = 0;

void OnSignal(int) {
    g_stop = 1;
}

// Filled by the parser through references, so it must outlive the parse call. An empty configPath
// selects the single device, and a burst of 0 means no burst.
struct Options {
    std::string configPath;
    SimDevice device;
    // Kept as text until MakeDevices parses it; empty leaves the device's default tag in place.
    std::string tag;
    int burst = 0;
    std::string logPath;
    bool verbose = false;
    std::string webFault;
    bool changeAddress = false;
};

void AddOptions(CLI::App& app, Options& o) {
    app.add_option("--config", o.configPath, "Device list file with one [device] section per device")
        ->check(CLI::ExistingFile);
    // The group arranges the help text. That these options and --config exclude each other is
    // checked in MakeDevices.
    auto* group = app.add_option_group("one device", "A single device, when no --config is given");
    group->add_option("--name", o.device.name, "Device name")->capture_default_str();
    group->add_option("--mac", o.device.mac, "MAC address text")->capture_default_str();
    group->add_option("--tag", o.tag,
                      "Device tag: four hex digits, the two bytes in wire order (default 0001)");
    group->add_option("--ip", o.device.ip, "Address text to answer with (default: the receiving adapter's)");
    group->add_option("--brand", o.device.brand, "Brand text")->capture_default_str();
    group->add_option("--model", o.device.model, "Model name")->capture_default_str();
    // The range leaves out 0, which SimWebServer::Start would take as any free port.
    group->add_option("--web-port", o.device.webPort, "Web (HTTP) port")
        ->check(CLI::Range(1, 65535))
        ->capture_default_str();
    group
        ->add_option("--user", o.device.user,
                     "Login user name (the password comes from $TOVANIX_SIM_PASSWORD)")
        ->capture_default_str();
    group->add_option("--dhcp", o.device.dhcpAddress, "Address the device takes when told to use DHCP");
    app.add_option("--burst", o.burst,
                   "Answer each search request with K generated devices, as fast as possible")
        ->check(CLI::Range(1, kMaxBurst));
    app.add_option("--log-requests", o.logPath, "Write every received datagram as a hex line to FILE");
    app.add_flag("-v,--verbose", o.verbose, "Report each received request on stderr");
    app.add_option("--web-fault", o.webFault,
                   "Make the web servers misbehave: slow, trickle, 401, 404, 500, drop, cut-body, huge-body, "
                   "redirect-loop or http-auth");
    app.add_flag("--change-address", o.changeAddress,
                 "Really move this machine's adapter when told to take new network settings (only inside a "
                 "network namespace of its own)");
    app.footer("Runs until interrupted. Replies go out through the adapter a request came in on.\n\n"
               "A --config file holds one [device] section per device, one key = value a line:\n"
               "  [device]\n"
               "  name = Lobby NVR          mac = 02:00:5e:10:00:01   tag = 1a2b\n"
               "  ip = 192.0.2.10           brand = Halvorn NVR       model = HN-1608\n"
               "  web_port = 80             user = admin              dhcp = 192.0.2.50\n"
               "  password_env = NVR1_PASS  (the variable holding the password; or password = ...)\n"
               "  gateway = 192.0.2.1       dns1 = 192.0.2.53         dns2 = 198.51.100.53\n"
               "  settings_layout = gateway-first-crlf  (settings reply: gateway line first, CR LF lines)\n"
               "  multicast_login = silent  (never answer a multicast login; default: answer)\n"
               "  login_delay_ms = 2000     (answer a multicast login this late; default 0)\n"
               "(one key per line; shown side by side here for room)");
}

// Delivers the device list from one of two sources, the file or the options. On failure it returns
// false with a message, and main picks the exit code from the same two conditions.
bool MakeDevices(const Options& o, bool deviceOptionsGiven, std::vector<SimDevice>& devices,
                 std::string& error) {
    if (!o.configPath.empty()) {
        if (deviceOptionsGiven) {
            error = "--config and the single-device options exclude each other";
            return false;
        }
        return LoadSimConfig(o.configPath, devices, error);
    }
    SimDevice device = o.device;
    if (!o.tag.empty() && !ParseTag(o.tag, device.tag)) {
        error = "--tag must be four hex digits";
        return false;
    }
    // Read after the options and on the single-device path only. An unset variable keeps the
    // default password; a variable set to nothing replaces it with an empty one.
    if (const char* password = std::getenv(kPasswordVariable))
        device.password = password;
    if (!ValidateDevice(device, error))
        return false;
    devices = {device};
    return true;
}

std::string Dotted(in_addr address) {
    // INET_ADDRSTRLEN has room for the longest dotted address and its terminator; the zero fill
    // makes the result empty if the conversion fails.
    char text[INET_ADDRSTRLEN] = {};
    ::inet_ntop(AF_INET, &address, text, sizeof text);
    return text;
}

// A device whose web interface took new settings moves like one told by multicast: a device in a
// machine of its own moves that machine's first adapter.
void MoveByWeb(CommandResponder& commands, SimEndpoint& endpoint, const SimDevice& device, size_t index,
               const SimNetworkSettings& settings) {
    // Without an adapter there is nothing to move.
    if (endpoint.Adapters().empty())
        return;
    const SimAdapter& adapter = endpoint.Adapters().front();
    CommandResponder::Target target{};
    // With DHCP the web request's own address and mask are ignored: the device takes its
    // configured DHCP address and keeps the adapter's present mask. If that address is empty or
    // malformed, the device stays where it is.
    if (settings.dhcp) {
        if (::inet_pton(AF_INET, device.dhcpAddress.c_str(), &target.address) != 1)
            return;
        target.mask = adapter.mask;
    } else if (::inet_pton(AF_INET, settings.ipAddress.c_str(), &target.address) != 1 ||
               ::inet_pton(AF_INET, settings.subnetMask.c_str(), &target.mask) != 1 ||
               PrefixLength(target.mask) < 8 || PrefixLength(target.mask) > 30) {
        return;
    }
    // The comparison covers the address alone, so new settings that keep the address do not start
    // a move, even with another mask.
    if (target.address.s_addr == adapter.address.s_addr)
        return;
    commands.Move(index, adapter, target);
}

} // namespace

int main(int argc, char** argv) {
    CLI::App app{"tovanix-nvr-sim: simulated network video recorders that answer Tovanix searches"};
    Options options;
    AddOptions(app, options);
    app.set_version_flag("--version", std::string("tovanix-nvr-sim ") + kProgramVersion);
    try {
        // CLI11 reports --help and --version as exceptions too; exit() prints the text and returns
        // 0 for them, and a nonzero code for real errors.
        app.parse(argc, argv);
    } catch (const CLI::ParseError& e) {
        return app.exit(e) == 0 ? kExitOk : kExitUsage;
    }

    // These names must match the ones registered in AddOptions. An option missing from the list
    // would be ignored silently beside --config, and a name that is not registered makes count()
    // throw.
    bool deviceOptionsGiven = false;
    for (const char* name :
         {"--name", "--mac", "--tag", "--ip", "--brand", "--model", "--web-port", "--user", "--dhcp"})
        deviceOptionsGiven = deviceOptionsGiven || app.count(name) > 0;
    std::vector<SimDevice> devices;
    std::string error;
    if (!MakeDevices(options, deviceOptionsGiven, devices, error)) {
        std::fprintf(stderr, "tovanix-nvr-sim: %s\n", error.c_str());
        // A bad file is a configuration error; bad or conflicting options are a usage error.
        return options.configPath.empty() || deviceOptionsGiven ? kExitUsage : kExitConfig;
    }
    // The generated devices replace the whole list, so with a device file only its first entry
    // counts. front() needs a list that is not empty.
    if (options.burst > 0)
        devices = MakeBurstDevices(devices.front(), options.burst);

    // Declared before the responders that are built on it, so it is destroyed after them.
    SimEndpoint endpoint;
    if (!endpoint.Open(wipcf::kPort, wipcf::kGroup, error)) {
        std::fprintf(stderr, "tovanix-nvr-sim: %s\n", error.c_str());
        return kExitFailed;
    }
    RequestLog log;
    if (!options.logPath.empty() && !log.Open(options.logPath)) {
        std::fprintf(stderr, "tovanix-nvr-sim: cannot write %s\n", options.logPath.c_str());
        return kExitFailed;
    }

    // The multicast responders, asked in this order for each datagram. Further kinds of request
    // (device commands) are answered by adding their responder here.
    std::vector<std::unique_ptr<SimResponder>> responders;
    auto search = std::make_unique<SearchResponder>(endpoint, devices);
    auto commands = std::make_unique<CommandResponder>(endpoint, devices, options.changeAddress);
    // The responder is captured as a plain pointer. It stays valid when the unique_ptr moves into
    // the vector below, because the object itself does not move.
    commands->SetMovedHandler([searchResponder = search.get()](size_t index, const std::string& ip) {
        searchResponder->SetDeviceAddress(index, ip);
    });
    // Taken before the move, which leaves commands null; applyWebMoves needs it later.
    CommandResponder* commandResponder = commands.get();
    responders.push_back(std::move(search));
    responders.push_back(std::move(commands));

    // Settings taken through a web interface move the device too, from the main loop, which owns
    // the adapters: the web server's threads only hand them over.
    std::mutex webMovesLock;
    // Entries pair a device's index with its new settings, in order of arrival. The lock and this
    // list are declared before webServers, so they outlive the servers whose handlers refer to
    // them.
    std::vector<std::pair<size_t, SimNetworkSettings>> webMoves;

    // Services each device runs beside the multicast responders (its web interface) start here.
    // One web server per address and port (burst devices share one); a port that cannot be had is
    // reported and the device goes on answering multicast without it.
    SimWebBehaviour webBehaviour;
    if (!options.webFault.empty() && !ParseWebBehaviour(options.webFault, webBehaviour)) {
        std::fprintf(stderr, "tovanix-nvr-sim: unknown --web-fault %s\n", options.webFault.c_str());
        return kExitUsage;
    }
    std::vector<std::unique_ptr<SimWebServer>> webServers;
    std::set<std::string> webAddresses;
    for (size_t index = 0; index < devices.size(); ++index) {
        const SimDevice& device = devices[index];
        const std::string address = device.ip.empty() ? "0.0.0.0" : device.ip;
        if (!webAddresses.insert(address + ":" + std::to_string(device.webPort)).second)
            continue;
        SimNetworkSettings settings;
        settings.hostName = device.name;
        // An empty address stays empty here, which makes the server report the address each
        // request came in on.
        settings.ipAddress = device.ip;
        settings.subnetMask = "255.255.255.0";
        settings.defaultGateway = device.gateway;
        settings.preferredDns = device.dns1;
        settings.alternateDns = device.dns2;
        auto server = std::make_unique<SimWebServer>(device.user, device.password, settings);
        // The fault is common to all servers but the reply layout belongs to the device, so each
        // server gets its own copy. Behaviour and handler are set before Start, so the first
        // request already meets them.
        SimWebBehaviour behaviour = webBehaviour;
        behaviour.infoGatewayFirstCrLf = device.gatewayFirstCrLf;
        server->SetBehaviour(behaviour);
        // Runs on a server thread, so it touches no adapter. The name and index are captured by
        // value because the loop variables are gone by then; the lock and the list are captured by
        // reference.
        server->SetSettingsHandler(
            [name = device.name, index, &webMovesLock, &webMoves](const SimNetworkSettings& s) {
                std::fprintf(stderr, "tovanix-nvr-sim: %s took web settings: %s %s %s %s %s %s (%s)\n",
                             name.c_str(), s.dhcp ? "DHCP" : "static", s.ipAddress.c_str(),
                             s.subnetMask.c_str(), s.defaultGateway.c_str(), s.preferredDns.c_str(),
                             s.alternateDns.c_str(), s.hostName.c_str());
                // Held just for the append, which stores a copy of the settings.
                std::lock_guard lock(webMovesLock);
                webMoves.emplace_back(index, s);
            });
        if (!server->Start(address, device.webPort, error)) {
            std::fprintf(stderr, "tovanix-nvr-sim: %s: web server: %s\n", device.name.c_str(), error.c_str());
            continue;
        }
        webServers.push_back(std::move(server));
    }

    // Until this point an interrupt ends the process by the default action.
    std::signal(SIGINT, OnSignal);
    std::signal(SIGTERM, OnSignal);
    std::string adapters;
    for (const auto& a : endpoint.Adapters())
        adapters += (adapters.empty() ? "" : ", ") + a.name + " " + Dotted(a.address);
    std::fprintf(stderr, "tovanix-nvr-sim: %zu device(s) listening on %s\n", devices.size(),
                 adapters.c_str());

    // Settings taken through a web interface move the device before the next datagram is answered:
    // a search that follows the write finds the device at its new address only, never at both (two
    // addresses answering one request would read as two devices that share a MAC).
    const auto applyWebMoves = [&] {
        // Swapping the list out keeps the lock short: the moves run without it, so a server thread
        // handing over new settings does not wait for them.
        std::vector<std::pair<size_t, SimNetworkSettings>> moves;
        {
            std::lock_guard lock(webMovesLock);
            moves.swap(webMoves);
        }
        for (const auto& [index, settings] : moves)
            MoveByWeb(*commandResponder, endpoint, devices[index], index, settings);
        // True when settings were taken over, even if MoveByWeb then found nothing to change.
        return !moves.empty();
    };
    SimDatagram datagram;
    while (!g_stop) {
        const bool received = endpoint.Receive(datagram, 200);
        // applyWebMoves stands first so that it also runs on passes without a datagram; the other
        // way round, moves would wait for traffic. Receive filled in the datagram's adapter before
        // the move, so it is looked up again before a responder uses it.
        if (applyWebMoves() && received)
            endpoint.LookUpAdapter(datagram.adapter);
        if (!received)
            continue;
        // Written before the responders are asked, so datagrams that none of them handles are
        // passed to the log as well.
        log.Write(datagram);
        if (options.verbose)
            std::fprintf(stderr, "tovanix-nvr-sim: %zu bytes from %s on %s\n", datagram.bytes.size(),
                         Dotted(datagram.from.sin_addr).c_str(), datagram.adapter.name.c_str());
        // The first responder to return true ends the round; a datagram nobody claims goes
        // unanswered.
        for (auto& responder : responders)
            if (responder->Handle(datagram))
                break;
    }
    return kExitOk;
}
