// CCgiSession and the HTTP transport under it against a real SimWebServer on 127.0.0.1, port chosen
// by the system.
#include "base/text.h"
#include "support/sim_device.h"
#include "web/CCgiSession.h"

#include <atomic>
#include <chrono>
#include <gtest/gtest.h>
#include <string>
#include <thread>
#include <vector>

namespace {

// Every character that could break or inject a form parameter, and one outside ASCII.
constexpr char16_t kPassword[] = u"p&ss=w%rd é+1";
// The same password as the device knows it, in UTF-8: é is the two bytes C3 A9. The hex escape
// ends at the plus sign, which is no hex digit.
constexpr char kPasswordUtf8[] = "p&ss=w%rd \xC3\xA9+1";
// The form encoding expected on the wire. The space goes out as %20 and not as a plus sign, the
// real plus as %2B, and é as one escape for each of its two UTF-8 bytes.
constexpr char kPasswordOnWire[] = "p%26ss%3Dw%25rd%20%C3%A9%2B1";

// GoogleTest builds a new fixture for each test, so behaviour, settings and recorded requests do
// not carry over from one test to the next. Within a test they do: SetBehaviour stays in force
// until it is called again, and the request list grows until ClearRequests. A test sets the
// device's behaviour, drives a CCgiSession against m_url, and then compares the returned code and
// often the requests the device recorded.
class CgiSessionTest : public ::testing::Test {
protected:
    void SetUp() override {
        std::string error;
        // Must come before Port() is read, since port 0 is replaced by a real one only when the
        // server starts. A failed ASSERT in SetUp also keeps the test body from running.
        ASSERT_TRUE(m_device.Start("127.0.0.1", 0, error)) << error;
        m_url = AsciiToUtf16("http://127.0.0.1:" + std::to_string(m_device.Port()));
    }

    // A session opened on the device and logged in with the right credentials.
    int OpenAndLogin(CCgiSession& session) {
        session.Open(u"admin", kPassword, m_url);
        return session.Login(u"admin", kPassword);
    }

    // The port belongs in the header because it is not the default port of http.
    std::string Host() const { return "Host: 127.0.0.1:" + std::to_string(m_device.Port()); }

    // As a fixture member it outlives the sessions, which are locals of the test bodies.
    SimWebServer m_device{"admin", kPasswordUtf8, sim_device::DocumentationSettings()};
    std::u16string m_url;
};

// The redirect target is compared as it was sent and is not resolved first: a full URL ending in
// the right page is CGI_ERROR, just like a 200 without a target. Wrong credentials have a code of
// their own, reached either by status 401 or by a redirect back to the login page.
TEST_F(CgiSessionTest, LoginIsJudgedByStatusAndRedirectTarget) {
    SimWebBehaviour absolute;
    absolute.loginLocation = "http://127.0.0.1/index.htm";
    SimWebBehaviour noLocation;
    noLocation.loginLocation = "";
    SimWebBehaviour status401, status404, status500, dropped, httpAuth;
    status401.forcedStatus = 401;
    status404.forcedStatus = 404;
    status500.forcedStatus = 500;
    dropped.dropConnection = true;
    httpAuth.requireHttpAuth = true;
    // The wrong password differs from the right one only in e for é, so an encoding that lost the
    // accent would show up as a login that succeeds.
    struct Row {
        const char* name;
        SimWebBehaviour behaviour;
        std::u16string password;
        int expected;
    } const rows[] = {
        {"302 to /index.htm", {}, kPassword, CGI_OK},
        {"302 to /login.htm: wrong password", {}, u"p&ss=w%rd e+1", CGI_UNAUTHORIZED},
        {"302 to an absolute URL ending in /index.htm", absolute, kPassword, CGI_ERROR},
        {"200 without Location", noLocation, kPassword, CGI_ERROR},
        {"401", status401, kPassword, CGI_UNAUTHORIZED},
        {"404", status404, kPassword, CGI_NOT_FOUND},
        {"500", status500, kPassword, CGI_ERROR},
        {"connection dropped unanswered", dropped, kPassword, CGI_ERROR},
        {"HTTP authentication asked for and answered", httpAuth, kPassword, CGI_OK},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        m_device.SetBehaviour(row.behaviour);
        // A new session for each row, so that no cookie or open connection of the row before can
        // decide the result.
        CCgiSession session;
        session.Open(u"admin", kPassword, m_url);
        EXPECT_EQ(session.Login(u"admin", row.password), row.expected);
        session.Close();
    }
}

TEST_F(CgiSessionTest, NoAnswerWithinFiveSecondsTimesOut) {
    SimWebBehaviour slow;
    slow.delay = std::chrono::seconds(60); // cut short when the fixture stops the device
    m_device.SetBehaviour(slow);
    CCgiSession session;
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(OpenAndLogin(session), CGI_TIMEOUT);
    // The bound is 100 ms short of five seconds, so a timer that fires slightly early does not
    // fail the test.
    EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(4900));
}

// A device that trickles its answer a byte at a time is never idle for 5 s; only the session's
// deadline or a Cancel ends the request. Bounds are generous: the trickle alone would take 30 s.
TEST_F(CgiSessionTest, TrickledAnswerEndsAtTheDeadlineOrAtCancel) {
    SimWebBehaviour trickle;
    trickle.trickle = std::chrono::milliseconds(200);
    m_device.SetBehaviour(trickle);
    using Clock = std::chrono::steady_clock;
    {
        SCOPED_TRACE("deadline");
        CCgiSession session;
        // The deadline is a point in time and not a span that starts again with each byte
        // received. At 200 ms a byte, about five bytes of the answer arrive before it passes.
        session.SetDeadline(Clock::now() + std::chrono::seconds(1));
        const auto start = Clock::now();
        EXPECT_EQ(OpenAndLogin(session), CGI_TIMEOUT);
        EXPECT_LT(Clock::now() - start, std::chrono::seconds(10));
    }
    {
        SCOPED_TRACE("cancel from another thread");
        // The deadline case's request is on record; the canceller must wait for this session's own.
        m_device.ClearRequests();
        CCgiSession session;
        std::atomic<bool> sent{false};
        // Waits until the device has recorded the request, so that Cancel meets a Login that is
        // under way in the main thread and not one that has yet to begin.
        std::thread canceller([&] {
            while (m_device.Requests().empty())
                std::this_thread::sleep_for(std::chrono::milliseconds(5));
            sent = true;
            session.Cancel();
        });
        const int result = OpenAndLogin(session);
        // The thread uses session and sent by reference, so it has to end before they go out of
        // scope. Destroying a std::thread that is still joinable would end the program.
        canceller.join();
        EXPECT_TRUE(sent);
        EXPECT_EQ(result, CGI_CANCELLED);
        EXPECT_TRUE(session.IsCancelled());
        // Nothing goes out after a Cancel.
        m_device.ClearRequests();
        NETWORK_INFO info;
        // The cancelled state stays with the session: neither a read nor a new Login clears it.
        EXPECT_EQ(session.GetNetworkInfo(info), CGI_CANCELLED);
        EXPECT_EQ(session.Login(u"admin", kPassword), CGI_CANCELLED);
        EXPECT_TRUE(m_device.Requests().empty());
    }
}

TEST_F(CgiSessionTest, RequestsWithoutConnectionSendNothing) {
    // Goes through the session's calls and the transport's own GET and POST, since each of them
    // has to notice by itself that there is no connection.
    const auto expectRefused = [](CCgiSession& session) {
        NETWORK_INFO info;
        // Without a connection the caller's data stays as it was. This differs from a read that
        // the device answers with an error: the "failed read" row of NetworkInfoValueRule expects
        // the old values to be cleared.
        info.strHostName = u"kept";
        EXPECT_EQ(session.Login(u"admin", kPassword), CGI_ERROR);
        const HTTP_REPLY get = session.Transport().GetText(u"/index.htm", {});
        const HTTP_REPLY post = session.Transport().PostForm(u"/cgi-bin/cgi_main.cgi", u"a=b", {});
        EXPECT_EQ(get.code, CGI_ERROR);
        EXPECT_EQ(post.code, CGI_ERROR);
        EXPECT_EQ(session.SetNetworkDhcp(u"NVR1"), CGI_ERROR);
        EXPECT_EQ(session.SetNetworkStatic(u"NVR1", u"192.0.2.21", u"255.255.255.0", u"192.0.2.1", u"", u""),
                  CGI_ERROR);
        EXPECT_EQ(session.GetNetworkInfo(info), CGI_ERROR);
        EXPECT_EQ(get.text, u"");
        EXPECT_EQ(post.location, u"");
        EXPECT_EQ(info.strHostName, u"kept");
    };
    {
        SCOPED_TRACE("never opened");
        CCgiSession session;
        expectRefused(session);
    }
    const std::string port = std::to_string(m_device.Port());
    // In order: empty, no scheme, wrong scheme, no host, port 0, one above the highest port 65535,
    // a letter after the port, a user name before the host, and a space in the host. Where the
    // real port is given, a parser that is too lenient would reach the device and be caught by the
    // counts at the end.
    for (const std::string& url : std::vector<std::string>{
             "", "127.0.0.1:" + port, "https://127.0.0.1:" + port, "http://:" + port, "http://127.0.0.1:0",
             "http://127.0.0.1:65536", "http://127.0.0.1:" + port + "x", "http://admin@127.0.0.1:" + port,
             "http://127.0.0.1 :" + port}) {
        SCOPED_TRACE("opened on \"" + url + "\"");
        CCgiSession session;
        session.Open(u"admin", kPassword, AsciiToUtf16(url));
        expectRefused(session);
    }
    {
        SCOPED_TRACE("closed");
        CCgiSession session;
        session.Open(u"admin", kPassword, m_url);
        session.Close();
        expectRefused(session);
    }
    // Counts connections as well as requests, so a session that connects and then sends nothing
    // would fail here too.
    EXPECT_EQ(m_device.Connections(), 0);
    EXPECT_TRUE(m_device.Requests().empty());
}

TEST_F(CgiSessionTest, LoginCookieReachesTheNextRequestOnTheSameConnection) {
    CCgiSession session;
    ASSERT_EQ(OpenAndLogin(session), CGI_OK);
    NETWORK_INFO info;
    ASSERT_EQ(session.GetNetworkInfo(info), CGI_OK);
    EXPECT_EQ(info.strHostName, u"NVR1");
    EXPECT_TRUE(info.bStatic);
    EXPECT_EQ(info.strIpAddress, u"192.0.2.20");
    EXPECT_EQ(info.strSubnetMask, u"255.255.255.0");
    EXPECT_EQ(info.strDefaultGateway, u"192.0.2.1");
    EXPECT_EQ(info.strPreferredDns, u"192.0.2.53");
    EXPECT_EQ(info.strAlternateDns, u"198.51.100.53");

    const auto requests = m_device.Requests();
    ASSERT_EQ(requests.size(), 2u);
    // In HTTP/1.0 a connection ends after one reply unless both sides keep it alive, so the same
    // connection on both requests shows that the session reuses it.
    EXPECT_EQ(requests[0].connection, requests[1].connection);
    bool cookieSent = false;
    for (const auto& header : requests[1].headers)
        cookieSent = cookieSent || header.starts_with("Cookie: NVRSESSION=");
    EXPECT_TRUE(cookieSent);

    // Without the login the device sends the reader to its login page, which has none of the keys.
    CCgiSession anonymous;
    anonymous.Open(u"admin", kPassword, m_url);
    NETWORK_INFO empty;
    // The redirect is followed and the login page is read like a normal reply, so the code is
    // CGI_OK with empty fields. CGI_OK from a read is therefore no proof of being logged in.
    EXPECT_EQ(anonymous.GetNetworkInfo(empty), CGI_OK);
    EXPECT_EQ(empty.strHostName, u"");
    EXPECT_EQ(empty.strIpAddress, u"");
}

TEST_F(CgiSessionTest, WireShowsRequestLinesHeadersAndFormsExactly) {
    int settingsTaken = 0;
    m_device.SetSettingsHandler([&](const SimNetworkSettings&) { ++settingsTaken; });
    CCgiSession session;
    ASSERT_EQ(OpenAndLogin(session), CGI_OK);
    ASSERT_EQ(session.SetNetworkDhcp(u"NVR1"), CGI_OK);
    EXPECT_TRUE(m_device.Settings().dhcp);
    ASSERT_EQ(
        session.SetNetworkStatic(u"NVR 2", u"192.0.2.21", u"255.255.255.0", u"192.0.2.1", u"192.0.2.53", u""),
        CGI_OK);
    NETWORK_INFO info;
    ASSERT_EQ(session.GetNetworkInfo(info), CGI_OK);
    // One for each of the two SetNetwork calls; the login and the read do not reach the handler.
    EXPECT_EQ(settingsTaken, 2);
    EXPECT_EQ(info.strHostName, u"NVR 2");
    EXPECT_TRUE(info.bStatic);
    EXPECT_EQ(info.strIpAddress, u"192.0.2.21");
    EXPECT_EQ(info.strAlternateDns, u"");

    const auto requests = m_device.Requests();
    ASSERT_EQ(requests.size(), 4u);
    // The device hands out the session value at login, so it cannot be written down here. It is
    // taken from the first request that carries it and then expected unchanged in the later ones.
    std::string cookie;
    for (const auto& header : requests[1].headers)
        if (header.starts_with("Cookie: "))
            cookie = header;
    ASSERT_FALSE(cookie.empty());

    // The lists are compared whole, so the order, letter case and spelling of the headers all
    // count. The cookie stands directly after User-Agent and is absent only from the login, and
    // Content-Length counts the bytes of the body after encoding.
    const auto postHeaders = [&](const std::string& body, bool withCookie) {
        std::vector<std::string> h{Host(), "User-Agent: Tovanix"};
        if (withCookie)
            h.push_back(cookie);
        h.insert(h.end(), {"Connection: Keep-Alive", "Accept: text/html, application/xhtml+xml, */*",
                           "Content-Type: Application/x-www-form-urlencoded",
                           "Content-Length: " + std::to_string(body.size())});
        return h;
    };
    const std::string login = std::string("cgiName=login.cgi&userName=admin&userPasswd=") + kPasswordOnWire;
    // %5C is an encoded backslash. The DHCP form has type 2 and no address fields, while the
    // static form below has type 1 and the addresses.
    const std::string dhcp = "cgiName=lan.cgi&page=%5Ccfg_network_info.htm&hostname=NVR1&addressAssignType=2";
    // An alternate DNS server that is not set is still sent, as a key with an empty value, and the
    // space in the host name becomes %20.
    const std::string fixed =
        "cgiName=lan.cgi&page=%5Ccfg_network_info.htm&hostname=NVR%202&addressAssignType=1"
        "&ipAddress=192.0.2.21&subnetMask=255.255.255.0&defaultGatewayAddress=192.0.2.1"
        "&server0=192.0.2.53&server1=";
    const struct {
        std::string line;
        std::vector<std::string> headers;
        std::string body;
    } expected[] = {
        {"POST /login.cgi/cgi_main.cgi HTTP/1.0", postHeaders(login, false), login},
        {"POST /cgi-bin/cgi_main.cgi HTTP/1.0", postHeaders(dhcp, true), dhcp},
        {"POST /cgi-bin/cgi_main.cgi HTTP/1.0", postHeaders(fixed, true), fixed},
        {"GET /cgi-bin/cgi_main.cgi?cgiName=get_info_nvr.cgi&group=Network HTTP/1.0",
         {Host(), "User-Agent: Tovanix", cookie, "Connection: Keep-Alive",
          "Accept: text/html, applicatiion/xhtml+xml, */*"},
         ""},
    };
    // The size check above has fixed the number of requests at four, the same as the entries in
    // expected, so the index stays within both.
    for (size_t i = 0; i < requests.size(); ++i) {
        SCOPED_TRACE(expected[i].line);
        EXPECT_EQ(requests[i].requestLine, expected[i].line);
        EXPECT_EQ(requests[i].headers, expected[i].headers);
        EXPECT_EQ(requests[i].body, expected[i].body);
        EXPECT_EQ(requests[i].connection, requests[0].connection);
    }
}

TEST_F(CgiSessionTest, CredentialsAreOfferedOnlyWhenTheDeviceAsks) {
    SimWebBehaviour httpAuth;
    httpAuth.requireHttpAuth = true;
    m_device.SetBehaviour(httpAuth);
    CCgiSession session;
    ASSERT_EQ(OpenAndLogin(session), CGI_OK);
    const auto requests = m_device.Requests();
    // A single call to Login makes two requests here: one that the device turns down with a demand
    // for HTTP authentication, and the repeat that answers it.
    ASSERT_EQ(requests.size(), 2u);
    const auto hasAuthorization = [](const WireRequest& r) {
        for (const auto& header : r.headers)
            if (header.starts_with("Authorization:"))
                return true;
        return false;
    };
    EXPECT_FALSE(hasAuthorization(requests[0]));
    EXPECT_TRUE(hasAuthorization(requests[1]));
    // The repeat has to carry the whole form again, because the device did not act on the first
    // one.
    EXPECT_EQ(requests[1].body, requests[0].body);
}

TEST_F(CgiSessionTest, PostIsJudgedByItsHeadWhileGetNeedsItsBody) {
    // A device taking new settings may go away in the middle of its answer.
    CCgiSession session;
    ASSERT_EQ(OpenAndLogin(session), CGI_OK);
    SimWebBehaviour cut;
    cut.cutBody = true;
    m_device.SetBehaviour(cut);
    // The status and headers arrive and only the body breaks off. Login needs no more than the
    // status and the redirect target, so it passes as well.
    EXPECT_EQ(session.SetNetworkDhcp(u"NVR1"), CGI_OK);
    EXPECT_EQ(session.Login(u"admin", kPassword), CGI_OK);
    NETWORK_INFO info;
    // A read cut short must not pass as complete, because settings missing from its end would look
    // like settings the device left empty.
    EXPECT_EQ(session.GetNetworkInfo(info), CGI_ERROR);
}

TEST_F(CgiSessionTest, GetFollowsRedirectsButNotForever) {
    CCgiSession session;
    ASSERT_EQ(OpenAndLogin(session), CGI_OK);
    SimWebBehaviour twice;
    twice.infoRedirects = 2;
    m_device.SetBehaviour(twice);
    NETWORK_INFO info;
    EXPECT_EQ(session.GetNetworkInfo(info), CGI_OK);
    EXPECT_EQ(info.strHostName, u"NVR1");
    const auto requests = m_device.Requests();
    // The login, the first info request and one request for each of the two redirects.
    ASSERT_EQ(requests.size(), 4u);
    EXPECT_EQ(requests[3].requestLine, "GET /hop/2 HTTP/1.0");

    SimWebBehaviour loop;
    // With -1 the device does not stop redirecting, so it is the session that has to give up.
    loop.infoRedirects = -1;
    m_device.SetBehaviour(loop);
    EXPECT_EQ(session.GetNetworkInfo(info), CGI_ERROR);
}

TEST_F(CgiSessionTest, ReplyMustFitTheReplyBuffer) {
    CCgiSession session;
    ASSERT_EQ(OpenAndLogin(session), CGI_OK);
    const std::string start = "Host Name=NVR1\n";
    // The longest reply that passes is one byte below 100 x 1,024. The last size, 1,048,576, shows
    // that a reply far beyond the limit is refused in the same way.
    for (const size_t size : {size_t{102399}, size_t{102400}, size_t{1} << 20}) {
        SCOPED_TRACE(size);
        SimWebBehaviour big;
        // The first line has 15 bytes, so a size of 102,399 is filled up with 102,384 times x.
        big.infoBody = start + std::string(size - start.size(), 'x');
        m_device.SetBehaviour(big);
        const HTTP_REPLY reply =
            session.Transport().GetText(u"/cgi-bin/cgi_main.cgi?cgiName=get_info_nvr.cgi&group=Network", {});
        if (size <= 102399) {
            EXPECT_EQ(reply.code, CGI_OK);
            // The body is plain ASCII, so each byte becomes one UTF-16 unit and the two sizes can
            // be compared directly.
            EXPECT_EQ(reply.text.size(), size);
        } else {
            EXPECT_EQ(reply.code, CGI_ERROR);
            // A reply that is too long is dropped as a whole and not cut to size, so a caller
            // never gets part of it as if it were complete.
            EXPECT_EQ(reply.text, u"");
        }
    }
}

TEST_F(CgiSessionTest, FormMustFitTheBodyBuffer) {
    CCgiSession session;
    ASSERT_EQ(OpenAndLogin(session), CGI_OK);
    // Takes the login off the record, so that the counts below cover only the settings forms.
    m_device.ClearRequests();
    // The form around an empty host name has 74 bytes, so a name of 4,021 letters fills it to
    // 4,095.
    const std::string fixed = "cgiName=lan.cgi&page=%5Ccfg_network_info.htm&hostname=&addressAssignType=2";
    // 4,095 bytes fit with the closing zero; 4,096 do not and are refused unsent.
    EXPECT_EQ(session.SetNetworkDhcp(std::u16string(4095 - fixed.size(), u'h')), CGI_OK);
    ASSERT_EQ(m_device.Requests().size(), 1u);
    EXPECT_EQ(m_device.Requests()[0].body.size(), 4095u);
    EXPECT_EQ(session.SetNetworkDhcp(std::u16string(4096 - fixed.size(), u'h')), CGI_ERROR);
    // Encoding counts: one "é" is six bytes on the wire.
    EXPECT_EQ(session.SetNetworkDhcp(std::u16string((4096 - fixed.size()) / 6 + 1, u'é')), CGI_ERROR);
    EXPECT_EQ(m_device.Requests().size(), 1u);
}

// The reply is read line by line. A key counts only at the start of a line with the equals sign
// directly after it, the first such line wins, and the rest of the line is the value, spaces
// included. Only the line feed and a single CR before it, or a CR at the very end of the text, are
// taken off.
TEST_F(CgiSessionTest, NetworkInfoValueRule) {
    NETWORK_INFO threeLines;
    threeLines.strHostName = u"NVR1";
    threeLines.bStatic = true;
    threeLines.strIpAddress = u"192.0.2.20";
    NETWORK_INFO allFields;
    allFields.strHostName = u"NVR1";
    allFields.bStatic = true;
    allFields.strIpAddress = u"192.0.2.20";
    allFields.strSubnetMask = u"255.255.255.0";
    allFields.strDefaultGateway = u"192.0.2.1";
    allFields.strPreferredDns = u"192.0.2.53";
    allFields.strAlternateDns = u"198.51.100.53";
    // "Default Gateway IP Address=" contains "IP Address=", so a search through the whole text
    // would take the gateway for the device's own address.
    NETWORK_INFO gatewayFirst;
    gatewayFirst.strIpAddress = u"192.0.2.20";
    gatewayFirst.strDefaultGateway = u"192.0.2.1";
    NETWORK_INFO noFinalLineFeed;
    noFinalLineFeed.strHostName = u"NVR1";
    noFinalLineFeed.strAlternateDns = u"192.0.2.54";
    NETWORK_INFO untrimmed;
    untrimmed.strHostName = u" NVR 1 ";
    untrimmed.strSubnetMask = u"255.255.255.0";
    // The reverse case: the host name itself looks like an address line, and must neither be split
    // nor supply the address.
    NETWORK_INFO keyInValue;
    keyInValue.strHostName = u"IP Address=192.0.2.99";
    keyInValue.strIpAddress = u"192.0.2.20";
    NETWORK_INFO oneCrOnly;
    oneCrOnly.strHostName = u"NVR1\r";
    NETWORK_INFO hostOnly;
    hostOnly.strHostName = u"NVR1";
    NETWORK_INFO firstAddress;
    firstAddress.strIpAddress = u"192.0.2.20";
    // The byte FF cannot occur in UTF-8. It becomes the replacement character U+FFFD, and the rest
    // of the reply is still used.
    NETWORK_INFO badUtf8;
    badUtf8.strHostName = u"NVR\uFFFD";
    struct Row {
        const char* name;
        std::string body;
        int status; // 0: answered normally
        NETWORK_INFO expected;
        int code;
    } const rows[] = {
        {"three lines", "Host Name=NVR1\nInternet Protocol=Static IP\nIP Address=192.0.2.20\n", 0, threeLines,
         CGI_OK},
        {"CRLF lines, gateway first",
         "Default Gateway IP Address=192.0.2.1\r\nSecondary Domain Name Server=198.51.100.53\r\n"
         "Sub Mask=255.255.255.0\r\nHost Name=NVR1\r\nIP Address=192.0.2.20\r\n"
         "Primary Domain Name Server=192.0.2.53\r\nInternet Protocol=Static IP\r\n",
         0, allFields, CGI_OK},
        {"gateway line first", "Default Gateway IP Address=192.0.2.1\nIP Address=192.0.2.20\n", 0,
         gatewayFirst, CGI_OK},
        {"no final line feed", "Host Name=NVR1\nSecondary Domain Name Server=192.0.2.54", 0, noFinalLineFeed,
         CGI_OK},
        {"no final line feed after CR", "Host Name=NVR1\r", 0, hostOnly, CGI_OK},
        {"only one CR is line ending", "Host Name=NVR1\r\r\n", 0, oneCrOnly, CGI_OK},
        {"protocol in other letter case", "Internet Protocol=static ip\n", 0, {}, CGI_OK},
        {"keys only at a line start",
         "<b>Host Name=NVR1\n</b>IP Address=192.0.2.20\nSub Mask =255.0.0.0\n",
         0,
         {},
         CGI_OK},
        {"values untrimmed", "Host Name= NVR 1 \nSub Mask=255.255.255.0\n", 0, untrimmed, CGI_OK},
        {"key inside a value", "Host Name=IP Address=192.0.2.99\nIP Address=192.0.2.20\n", 0, keyInValue,
         CGI_OK},
        {"first match wins", "IP Address=192.0.2.20\nIP Address=192.0.2.30\n", 0, firstAddress, CGI_OK},
        {"invalid UTF-8 replaced", "Host Name=NVR\xFF\n", 0, badUtf8, CGI_OK},
        {"failed read", "Host Name=NVR1\n", 404, {}, CGI_NOT_FOUND},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        // The device keeps the behaviour of the row before, and a forced status such as 404 would
        // make this row's login fail.
        m_device.SetBehaviour({});
        CCgiSession session;
        ASSERT_EQ(OpenAndLogin(session), CGI_OK);
        SimWebBehaviour reply;
        reply.infoBody = row.body;
        reply.forcedStatus = row.status;
        m_device.SetBehaviour(reply);
        NETWORK_INFO info;
        // Old values are put in first, so a row that expects an empty name or no static address
        // shows that the read clears them, even when it fails with 404.
        info.strHostName = u"stale";
        info.bStatic = true;
        EXPECT_EQ(session.GetNetworkInfo(info), row.code);
        EXPECT_EQ(info.strHostName, row.expected.strHostName);
        // The value has to match "Static IP" in letter case too: "static ip" turns the true set
        // above into false.
        EXPECT_EQ(info.bStatic, row.expected.bStatic);
        EXPECT_EQ(info.strIpAddress, row.expected.strIpAddress);
        EXPECT_EQ(info.strSubnetMask, row.expected.strSubnetMask);
        EXPECT_EQ(info.strDefaultGateway, row.expected.strDefaultGateway);
        EXPECT_EQ(info.strPreferredDns, row.expected.strPreferredDns);
        EXPECT_EQ(info.strAlternateDns, row.expected.strAlternateDns);
    }
}

} // namespace
