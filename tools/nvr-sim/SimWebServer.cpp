/*
 * Plays the web interface of a simulated device: login, reading and changing network settings, and
 * misbehaviour on demand. Each routed request passes through Serve, which records it, copies the
 * current behaviour, applies the faults that replace an answer, calls the route's handler and then
 * applies those that spoil the finished answer. Login issues a session token that the handlers for
 * settings look for in the cookie. Requests are served on the HTTP library's threads while the
 * owner calls the setters and getters, so m_mutex guards behaviour, settings, handler, sessions,
 * recorded requests and the stop flag. Start binds and then listens on its own thread; Stop wakes
 * delayed answers before joining it.
 */
#include "SimWebServer.h"

#include "RecordingHttpServer.h"
#include "cgi_text.h"

#include <random>

namespace {

constexpr char kSessionCookie[] = "NVRSESSION";
constexpr char kLoginPage[] = "/login.htm";
constexpr char kIndexPage[] = "/index.htm";
constexpr std::chrono::milliseconds kSlowAnswer{6000}; // longer than a client's 5-second time-out
constexpr size_t kHugeBody = 1 << 20;                  // far beyond a client's 102,400-byte reply buffer
constexpr std::chrono::milliseconds kTrickleInterval{200};
// A trickled answer is padded to at least this many bytes, so that it lasts well past any client's
// overall deadline (150 bytes at 200 ms: 30 s).
constexpr size_t kTrickleLeast = 150;

// Four 32-bit words of eight hex digits each give 32 characters. Digits are taken from the low
// end, so a word 0x1234abcd appears as "dcba4321"; the order does not matter, as a token is only
// compared whole.
std::string NewSessionToken() {
    std::random_device random;
    static constexpr char kHex[] = "0123456789abcdef";
    std::string token;
    for (int i = 0; i < 4; ++i) {
        uint32_t word = random();
        for (int nibble = 0; nibble < 8; ++nibble, word >>= 4)
            token.push_back(kHex[word & 15]);
    }
    return token;
}

void Redirect(httplib::Response& response, const std::string& location) {
    response.status = 302;
    response.set_header("Location", location);
}

// An absent field and an empty one look the same to the callers.
std::string Field(const std::map<std::string, std::string>& form, const std::string& name) {
    const auto it = form.find(name);
    return it == form.end() ? std::string() : it->second;
}

} // namespace

// Starts from a default behaviour, so a name switches on just its own fault and clears those set
// before. An unknown name returns false and leaves the caller's value untouched. The number
// conversion cannot throw, because only three fixed numeric names reach it.
bool ParseWebBehaviour(std::string_view name, SimWebBehaviour& behaviour) {
    SimWebBehaviour b;
    if (name == "slow")
        b.delay = kSlowAnswer;
    else if (name == "trickle")
        b.trickle = kTrickleInterval;
    else if (name == "401" || name == "404" || name == "500")
        b.forcedStatus = std::stoi(std::string(name));
    else if (name == "drop")
        b.dropConnection = true;
    else if (name == "cut-body")
        b.cutBody = true;
    else if (name == "huge-body")
        b.infoBodySize = kHugeBody;
    else if (name == "redirect-loop")
        b.infoRedirects = -1;
    else if (name == "http-auth")
        b.requireHttpAuth = true;
    else
        return false;
    behaviour = b;
    return true;
}

// The routes capture this object's address, so it has to stay where it was built for as long as
// the server exists.
SimWebServer::SimWebServer(std::string user, std::string password, SimNetworkSettings settings)
    : m_user(std::move(user)), m_password(std::move(password)),
      m_pServer(std::make_unique<RecordingHttpServer>()), m_settings(std::move(settings)) {
    AddRoutes();
}

// Destroying a std::thread that is still joinable ends the program, and the handlers use the
// members, so the thread has to be finished before these go.
SimWebServer::~SimWebServer() {
    Stop();
}

// The library tries patterns in the order they were added and takes the first match, so the
// catch-all patterns must stay last; a route added after them would never be reached.
void SimWebServer::AddRoutes() {
    auto& server = *m_pServer;
    // The library writes a reply's head and body apart; without this each reply waits for the
    // client's delayed acknowledgement.
    server.set_tcp_nodelay(true);
    const auto route = [this](Route r) {
        return [this, r](const httplib::Request& request, httplib::Response& response) {
            Serve(request, response, r);
        };
    };
    server.Post("/login.cgi/cgi_main.cgi", route(&SimWebServer::Login));
    server.Get("/cgi-bin/cgi_main.cgi", route(&SimWebServer::GetInfo));
    server.Post("/cgi-bin/cgi_main.cgi", route(&SimWebServer::Lan));
    // The limit of six digits keeps the number within what std::stoi can convert in Hop; a longer
    // one falls through to the catch-all route.
    server.Get(R"(/hop/(\d{1,6}))", route(&SimWebServer::Hop));
    server.Get(kLoginPage, route(&SimWebServer::Page));
    server.Get(kIndexPage, route(&SimWebServer::Page));
    // Everything else still goes through Serve, so that it is recorded and misbehaves alike.
    server.Get(".*", route(&SimWebServer::NotFound));
    server.Post(".*", route(&SimWebServer::NotFound));
}

// Binding happens on the caller's thread so that a failure can be returned with a message; only
// the accept loop runs on the new thread. Port 0 lets the system choose a free port, which is then
// kept in m_port. After a failed bind m_port is 0 and no thread exists.
bool SimWebServer::Start(const std::string& address, int port, std::string& error) {
    if (m_thread.joinable()) {
        error = "the web server is running already";
        return false;
    }
    if (port == 0)
        m_port = m_pServer->bind_to_any_port(address);
    else
        m_port = m_pServer->bind_to_port(address, port) ? port : -1;
    if (m_port <= 0) {
        m_port = 0;
        error = "cannot listen on " + address + ":" + std::to_string(port);
        return false;
    }
    m_thread = std::thread([this] { m_pServer->listen_after_bind(); });
    // Stop() can end only a server that has begun to listen.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    // The limit keeps Start from hanging if the listening thread ends before the server ever
    // counts as running.
    while (!m_pServer->is_running() && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    return true;
}

// The flag is set under the lock and announced before the join; otherwise a slow or trickled
// answer would hold up the shutdown until it had run its course. A second call finds no joinable
// thread and does nothing more, so the destructor can follow an explicit Stop.
void SimWebServer::Stop() {
    {
        std::lock_guard lock(m_mutex);
        m_bStopping = true;
    }
    m_stopped.notify_all();
    if (m_thread.joinable()) {
        m_pServer->stop();
        m_thread.join();
    }
}

// Affects requests that reach Serve from now on; one already being served goes on with the copy it
// took.
void SimWebServer::SetBehaviour(const SimWebBehaviour& behaviour) {
    std::lock_guard lock(m_mutex);
    m_behaviour = behaviour;
}

void SimWebServer::SetSettingsHandler(SettingsHandler handler) {
    std::lock_guard lock(m_mutex);
    m_settingsHandler = std::move(handler);
}

void SimWebServer::SetSettings(const SimNetworkSettings& settings) {
    std::lock_guard lock(m_mutex);
    m_settings = settings;
}

SimNetworkSettings SimWebServer::Settings() const {
    std::lock_guard lock(m_mutex);
    return m_settings;
}

// Returns a copy, so the caller can go through it while further requests are being recorded.
std::vector<WireRequest> SimWebServer::Requests() const {
    std::lock_guard lock(m_mutex);
    return m_requests;
}

void SimWebServer::ClearRequests() {
    std::lock_guard lock(m_mutex);
    m_requests.clear();
}

int SimWebServer::Connections() const {
    return m_pServer->Connections();
}

// The order decides which fault wins: a dropped connection comes before missing HTTP credentials,
// and these before a forced status. All three return before the handler runs, so no session is
// created and no setting changes. A cut or trickled answer is different: the handler has done its
// work by then, and only the delivery suffers.
void SimWebServer::Serve(const httplib::Request& request, httplib::Response& response, Route route) {
    SimWebBehaviour behaviour;
    {
        std::unique_lock lock(m_mutex);
        // Recorded before anything is answered, so a client that has its answer finds it here.
        m_requests.push_back(RecordingHttpServer::CurrentWireRequest());
        behaviour = m_behaviour;
        // The wait releases the lock, so other requests, the setters and Stop can proceed
        // meanwhile. Stop ends it early, and the request is then answered without further delay.
        if (behaviour.delay.count() > 0)
            m_stopped.wait_for(lock, behaviour.delay, [this] { return m_bStopping; });
    }
    if (behaviour.dropConnection) {
        RecordingHttpServer::DropCurrentConnection();
        return;
    }
    if (behaviour.requireHttpAuth && !HasHttpCredentials(request)) {
        response.status = 401;
        response.set_header("WWW-Authenticate", "Basic realm=\"NVR\"");
        response.set_content("<html><body>401 Unauthorized</body></html>", "text/html");
        return;
    }
    if (behaviour.forcedStatus != 0) {
        response.status = behaviour.forcedStatus;
        response.set_content("<html><body>" + std::to_string(behaviour.forcedStatus) + "</body></html>",
                             "text/html");
        return;
    }
    (this->*route)(request, response, behaviour);
    if (behaviour.cutBody) {
        // The head promises more than comes: the connection closes after the first bytes.
        response.body.clear();
        // The first call, at offset 0, delivers 6 of the promised 1000 bytes. The next one comes
        // with offset 6 and returns false, which makes the library give up the transfer.
        response.set_content_provider(1000, "text/html", [](size_t offset, size_t, httplib::DataSink& sink) {
            return offset == 0 && sink.write("<html>", 6);
        });
    }
    if (behaviour.trickle.count() > 0)
        Trickle(response, behaviour.trickle);
}

// Writes the whole answer, head included, a byte at a time and then closes the connection; the
// library's own write of the response then finds the connection gone.
void SimWebServer::Trickle(httplib::Response& response, std::chrono::milliseconds interval) {
    // Padding goes onto a copy before the length is computed, so Content-Length matches what is
    // sent. The 31-byte "Saved" page, for example, gets 119 spaces.
    std::string body = response.body;
    if (body.size() < kTrickleLeast)
        body.append(kTrickleLeast - body.size(), ' ');
    std::string wire =
        "HTTP/1.1 " + std::to_string(response.status) + (response.status == 302 ? " Found" : " OK") + "\r\n";
    for (const auto& [name, value] : response.headers)
        wire += name + ": " + value + "\r\n";
    wire += "Content-Length: " + std::to_string(body.size()) + "\r\n\r\n" + body;
    for (const char c : wire) {
        {
            // The pause comes before each byte, the first included. The lock is held only around
            // the wait, so a write that blocks on the network does not hold up other threads.
            std::unique_lock lock(m_mutex);
            if (m_stopped.wait_for(lock, interval, [this] { return m_bStopping; }))
                break;
        }
        // A failed write means the client has gone; going on would only tie up this thread for the
        // rest of the text.
        if (!RecordingHttpServer::WriteToCurrentConnection(std::string_view(&c, 1)))
            break;
    }
    RecordingHttpServer::DropCurrentConnection();
}

// A refused login is answered as a redirect to the login page, not with an error status, so a
// client has to tell success from failure by the cookie or the target.
void SimWebServer::Login(const httplib::Request& request, httplib::Response& response,
                         const SimWebBehaviour& behaviour) {
    const auto form = ParseForm(request.body);
    const bool valid = Field(form, "cgiName") == "login.cgi" && Field(form, "userName") == m_user &&
                       Field(form, "userPasswd") == m_password;
    if (!valid) {
        Redirect(response, kLoginPage);
        return;
    }
    const std::string token = NewSessionToken();
    {
        // Stored before the reply leaves, so the client's next request already finds the token.
        // Earlier tokens stay valid, which lets several clients be logged in at once.
        std::lock_guard lock(m_mutex);
        m_sessions.insert(token);
    }
    // Path=/ so that the cookie set under /login.cgi/ also reaches /cgi-bin/.
    response.set_header("Set-Cookie", std::string(kSessionCookie) + "=" + token + "; Path=/");
    // There are three cases: no configured location leads to the index page, an empty one gives a
    // plain page without a redirect, and another text is used as the target. The session cookie is
    // set in all of them.
    const std::string location = behaviour.loginLocation.value_or(kIndexPage);
    if (location.empty())
        response.set_content("<html><body>Welcome</body></html>", "text/html");
    else
        Redirect(response, location);
}

// The query is checked before the session, so an unknown request gets 404 even from a client that
// is not logged in.
void SimWebServer::GetInfo(const httplib::Request& request, httplib::Response& response,
                           const SimWebBehaviour& behaviour) {
    if (request.get_param_value("cgiName") != "get_info_nvr.cgi" ||
        request.get_param_value("group") != "Network") {
        NotFound(request, response, behaviour);
        return;
    }
    if (!HasSession(request)) {
        Redirect(response, kLoginPage);
        return;
    }
    // The count includes this redirect. With infoRedirects at 3 the client is sent to /hop/1,
    // /hop/2 and /hop/3, and the last one answers. A negative value also starts at /hop/1, which
    // then redirects to itself endlessly.
    if (behaviour.infoRedirects != 0) {
        Redirect(response, "/hop/1");
        return;
    }
    SendInfo(request, response, behaviour);
}

// Carries on the chain that GetInfo starts. The session is checked at every hop, so a client that
// loses its cookie while following redirects ends up at the login page.
void SimWebServer::Hop(const httplib::Request& request, httplib::Response& response,
                       const SimWebBehaviour& behaviour) {
    if (!HasSession(request)) {
        Redirect(response, kLoginPage);
        return;
    }
    const int hop = std::stoi(request.matches[1].str());
    if (behaviour.infoRedirects < 0)
        Redirect(response, "/hop/" + std::to_string(hop));
    else if (hop < behaviour.infoRedirects)
        Redirect(response, "/hop/" + std::to_string(hop + 1));
    else
        SendInfo(request, response, behaviour);
}

// A configured body replaces the generated text completely, and the padding below applies to
// either.
void SimWebServer::SendInfo(const httplib::Request& request, httplib::Response& response,
                            const SimWebBehaviour& behaviour) {
    std::string body;
    if (behaviour.infoBody) {
        body = *behaviour.infoBody;
    } else {
        // Works on a copy, so the lock is not held while the text is put together.
        const SimNetworkSettings s = Settings();
        const std::string hostLine = "Host Name=" + s.hostName;
        const std::string modeLine = std::string("Internet Protocol=") + (s.dhcp ? "DHCP" : "Static IP");
        // With no address configured, the reply names the local address the client connected to.
        const std::string addressLine =
            "IP Address=" + (s.ipAddress.empty() ? request.local_addr : s.ipAddress);
        const std::string maskLine = "Sub Mask=" + s.subnetMask;
        const std::string gatewayLine = "Default Gateway IP Address=" + s.defaultGateway;
        const std::string dnsLines[] = {"Primary Domain Name Server=" + s.preferredDns,
                                        "Secondary Domain Name Server=" + s.alternateDns};
        std::vector<std::string> lines;
        // This layout also puts the secondary name server ahead of the primary, so a client has to
        // go by the key of a line and not by its position.
        if (behaviour.infoGatewayFirstCrLf)
            lines = {gatewayLine, dnsLines[1], maskLine, hostLine, addressLine, dnsLines[0], modeLine};
        else
            lines = {hostLine, modeLine, addressLine, maskLine, gatewayLine, dnsLines[0], dnsLines[1]};
        const char* end = behaviour.infoGatewayFirstCrLf ? "\r\n" : "\n";
        for (const auto& line : lines)
            body += line + end;
    }
    // Only ever lengthens: a body already at or above infoBodySize stays whole. Generated text
    // ends with a line break, so there the filler forms a line of its own.
    if (body.size() < behaviour.infoBodySize)
        body.append(behaviour.infoBodySize - body.size(), '#');
    response.set_content(body, "text/plain");
}

// Checks run in the order form name, session, assignment type, answering 404, a redirect to the
// login page and 400 respectively. Nothing is stored until all three have passed.
void SimWebServer::Lan(const httplib::Request& request, httplib::Response& response,
                       const SimWebBehaviour& behaviour) {
    const auto form = ParseForm(request.body);
    if (Field(form, "cgiName") != "lan.cgi") {
        NotFound(request, response, behaviour);
        return;
    }
    if (!HasSession(request)) {
        Redirect(response, kLoginPage);
        return;
    }
    const std::string assign = Field(form, "addressAssignType");
    if (assign != "1" && assign != "2") {
        response.status = 400;
        response.set_content("<html><body>400 Bad Request</body></html>", "text/html");
        return;
    }
    SimNetworkSettings applied;
    SettingsHandler handler;
    {
        std::lock_guard lock(m_mutex);
        m_settings.hostName = Field(form, "hostname");
        m_settings.dhcp = assign == "2";
        // Under DHCP the address fields of the form are ignored and the former values stay, while
        // the host name above is taken either way. In static mode a missing field clears its
        // setting; a cleared address makes SendInfo report the connection's own.
        if (!m_settings.dhcp) {
            m_settings.ipAddress = Field(form, "ipAddress");
            m_settings.subnetMask = Field(form, "subnetMask");
            m_settings.defaultGateway = Field(form, "defaultGatewayAddress");
            m_settings.preferredDns = Field(form, "server0");
            m_settings.alternateDns = Field(form, "server1");
        }
        // This copy gives the handler what this very request stored, even if another request
        // changes the settings before it runs.
        applied = m_settings;
        handler = m_settingsHandler;
    }
    // Called without the lock, so the handler may itself call Settings or SetSettings. It runs
    // before the reply goes out, so its work is finished when the client sees the answer, and a
    // slow handler delays that answer.
    if (handler)
        handler(applied);
    response.set_content("<html><body>Saved</body></html>", "text/html");
}

// Needs no session, so the target of a failed login's redirect can be loaded. The path in the body
// shows which of the two pages was fetched.
void SimWebServer::Page(const httplib::Request& request, httplib::Response& response,
                        const SimWebBehaviour&) {
    response.set_content("<html><body>" + request.path + "</body></html>", "text/html");
}

// Besides serving the catch-all routes, it is called directly by GetInfo and Lan when the request
// names something they do not offer.
void SimWebServer::NotFound(const httplib::Request&, httplib::Response& response, const SimWebBehaviour&) {
    response.status = 404;
    response.set_content("<html><body>404 Not Found</body></html>", "text/html");
}

// Goes through the Cookie header piece by piece. For "a=1; NVRSESSION=ab12" the first piece,
// "a=1", does not match; the second loses its leading space and "ab12" is looked up. An unknown
// token does not end the search, since a later cookie of the same name may hold a valid one.
// Without the header the text is empty and the result is false.
bool SimWebServer::HasSession(const httplib::Request& request) const {
    const std::string cookies = request.get_header_value("Cookie");
    const std::string prefix = std::string(kSessionCookie) + "=";
    size_t start = 0;
    while (start < cookies.size()) {
        size_t end = cookies.find(';', start);
        if (end == std::string::npos)
            end = cookies.size();
        std::string_view cookie(cookies.data() + start, end - start);
        while (!cookie.empty() && cookie.front() == ' ')
            cookie.remove_prefix(1);
        if (cookie.starts_with(prefix)) {
            std::lock_guard lock(m_mutex);
            if (m_sessions.contains(std::string(cookie.substr(prefix.size()))))
                return true;
        }
        // After the last piece this lies beyond the end of the text, which ends the loop.
        start = end + 1;
    }
    return false;
}

// Compares the complete header value, so the scheme must be spelt exactly "Basic" with one space
// after it. A request without the header yields an empty text and is refused.
bool SimWebServer::HasHttpCredentials(const httplib::Request& request) const {
    return request.get_header_value("Authorization") == "Basic " + Base64Encode(m_user + ":" + m_password);
}
