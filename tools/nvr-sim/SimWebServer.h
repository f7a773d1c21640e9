// A simulated device's web server: the three CGI programs that Tovanix uses, on one address and
// port. login.cgi checks the configured user and password and hands out a session cookie;
// get_info_nvr.cgi and lan.cgi need that cookie. Every request is kept as it came off the wire, and
// the server can be told to misbehave in the ways a real device or network does.
#pragma once

#include "WireRequest.h"

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

namespace httplib {
struct Request;
struct Response;
} // namespace httplib
class RecordingHttpServer;

// The device's network settings as lan.cgi takes them and get_info_nvr.cgi reports them.
struct SimNetworkSettings {
    std::string hostName;
    bool dhcp = false;
    std::string ipAddress; // empty: report the address the request came in on
    std::string subnetMask;
    std::string defaultGateway;
    std::string preferredDns;
    std::string alternateDns;
};

// How the server departs from a well-behaved device. The default is a well-behaved device.
struct SimWebBehaviour {
    std::chrono::milliseconds delay{0};       // every answer waits this long (cut short by Stop)
    std::chrono::milliseconds trickle{0};     // every answer goes out a byte at a time, this far apart
    int forcedStatus = 0;                     // every request is answered with this status instead
    bool dropConnection = false;              // every connection is closed without an answer
    bool cutBody = false;                     // every answer breaks off a few bytes into its body
    bool requireHttpAuth = false;             // HTTP Basic authentication before anything else
    size_t infoBodySize = 0;                  // the settings reply is padded to this many bytes
    int infoRedirects = 0;                    // the settings read is redirected this often; -1: for ever
    std::optional<std::string> loginLocation; // Location after a valid login; "" answers 200 without one
    std::optional<std::string> infoBody;      // the settings reply, verbatim
    bool infoGatewayFirstCrLf = false;        // the settings reply lists the gateway first, lines end CR LF
};

// A behaviour by name, for the command line: "slow" (answers after 6 s), "trickle" (a byte every
// 200 ms: never idle for a client's 5 s, yet a whole answer takes half a minute), "401", "404",
// "500", "drop", "cut-body", "huge-body" (a 1 MiB settings reply), "redirect-loop", "http-auth".
// False for other names.
bool ParseWebBehaviour(std::string_view name, SimWebBehaviour& behaviour);

class SimWebServer {
public:
    using SettingsHandler = std::function<void(const SimNetworkSettings&)>;

    SimWebServer(std::string user, std::string password, SimNetworkSettings settings);
    ~SimWebServer();
    SimWebServer(const SimWebServer&) = delete;
    SimWebServer& operator=(const SimWebServer&) = delete;

    // Listens on the address and port (0: any free port) and serves on threads of its own. False
    // with a message when the port cannot be had.
    bool Start(const std::string& address, int port, std::string& error);
    // Stops serving; waits for the running requests to end. Safe to call more than once.
    void Stop();
    int Port() const { return m_port; }

    void SetBehaviour(const SimWebBehaviour& behaviour);
    // Called, on a server thread, with the new settings each time lan.cgi takes settings.
    void SetSettingsHandler(SettingsHandler handler);
    void SetSettings(const SimNetworkSettings& settings);
    SimNetworkSettings Settings() const;

    std::vector<WireRequest> Requests() const;
    void ClearRequests();
    // TCP connections accepted so far, whether or not a request came on them.
    int Connections() const;

private:
    using Route = void (SimWebServer::*)(const httplib::Request&, httplib::Response&, const SimWebBehaviour&);

    void AddRoutes();
    void Serve(const httplib::Request& request, httplib::Response& response, Route route);
    void Login(const httplib::Request& request, httplib::Response& response,
               const SimWebBehaviour& behaviour);
    void GetInfo(const httplib::Request& request, httplib::Response& response,
                 const SimWebBehaviour& behaviour);
    void Hop(const httplib::Request& request, httplib::Response& response, const SimWebBehaviour& behaviour);
    void Lan(const httplib::Request& request, httplib::Response& response, const SimWebBehaviour& behaviour);
    void Page(const httplib::Request& request, httplib::Response& response, const SimWebBehaviour& behaviour);
    void NotFound(const httplib::Request& request, httplib::Response& response,
                  const SimWebBehaviour& behaviour);

    bool HasSession(const httplib::Request& request) const;
    void Trickle(httplib::Response& response, std::chrono::milliseconds interval);
    bool HasHttpCredentials(const httplib::Request& request) const;
    void SendInfo(const httplib::Request& request, httplib::Response& response,
                  const SimWebBehaviour& behaviour);

    const std::string m_user;
    const std::string m_password;
    std::unique_ptr<RecordingHttpServer> m_pServer;
    std::thread m_thread;
    int m_port = 0;

    mutable std::mutex m_mutex;
    std::condition_variable m_stopped;
    bool m_bStopping = false;
    SimNetworkSettings m_settings;
    SimWebBehaviour m_behaviour;
    SettingsHandler m_settingsHandler;
    std::set<std::string> m_sessions;
    std::vector<WireRequest> m_requests;
};
