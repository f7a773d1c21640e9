// The login and settings flows against a real simulated device web server on 127.0.0.1.
#include "app/device_flows.h"
#include "base/text.h"
#include "support/sim_device.h"
#include "web/cgi_codes.h"

#include <atomic>
#include <gtest/gtest.h>

namespace {

// Gives each test its own running server and the URL to reach it, so requests and settings
// handlers do not carry over from one test to the next.
class DeviceFlows : public ::testing::Test {
protected:
    void SetUp() override {
        std::string error;
        // Port 0 lets the system pick a free port, which is why the URL is built only after the
        // start. If the start fails, GoogleTest skips the test body.
        ASSERT_TRUE(m_device.Start("127.0.0.1", 0, error)) << error;
        m_url = AsciiToUtf16("http://127.0.0.1:" + std::to_string(m_device.Port()));
    }

    // A loopback port on which nothing listens: the login fails at once, as for a device that does
    // not answer on HTTP.
    std::u16string DeadUrl() {
        return AsciiToUtf16("http://127.0.0.1:" + std::to_string(sim_device::DeadLoopbackPort()));
    }

    SimWebServer m_device{"admin", "s3cret", sim_device::DocumentationSettings()};
    std::u16string m_url;
};

} // namespace

// Only success and an explicit refusal settle the login over HTTP. The other codes tried, even a
// plain 500, say nothing about the password and lead to multicast.
TEST(LoginOutcome, Table) {
    EXPECT_EQ(DecideLoginOutcome(CGI_OK), LoginOutcome::LoggedIn);
    EXPECT_EQ(DecideLoginOutcome(CGI_UNAUTHORIZED), LoginOutcome::Rejected);
    for (int code : {CGI_ERROR, CGI_TIMEOUT, CGI_NOT_FOUND, 500})
        EXPECT_EQ(DecideLoginOutcome(code), LoginOutcome::NeedsMulticast) << code;
}

// What the record keeps depends on the outcome: a refusal leaves the credentials alone, while an
// unreachable device stores them without marking the record as logged in.
TEST_F(DeviceFlows, WebLoginOutcomesReachTheRecord) {
    DEVICE_RECORD accepted;
    EXPECT_EQ(RunWebLogin(accepted, m_url, u"admin", u"s3cret"), LoginOutcome::LoggedIn);
    EXPECT_EQ(accepted.bLoggedIn, 1);

    DEVICE_RECORD rejected;
    EXPECT_EQ(RunWebLogin(rejected, m_url, u"admin", u"wrong"), LoginOutcome::Rejected);
    EXPECT_EQ(rejected.bLoggedIn, 0);
    EXPECT_EQ(rejected.GetLoginUser(), u"") << "a rejected login stores nothing";

    DEVICE_RECORD tooLong;
    ASSERT_TRUE(tooLong.SetLoginPassword(u"earlier"));
    // Nothing listens at this URL, so the refusal cannot be a device's answer; the 30-character
    // password causes it. With a shorter one the same dead URL gives NeedsMulticast, as the last
    // case below shows. The user name is not stored either, so the record never pairs a new name
    // with the old password.
    EXPECT_EQ(RunWebLogin(tooLong, DeadUrl(), u"admin", std::u16string(30, u'p')), LoginOutcome::Rejected)
        << "the earlier password must not be sent by multicast in place of the typed one";
    EXPECT_EQ(tooLong.GetLoginPassword(), u"earlier");
    EXPECT_EQ(tooLong.GetLoginUser(), u"");

    DEVICE_RECORD unreachable;
    EXPECT_EQ(RunWebLogin(unreachable, DeadUrl(), u"admin", u"s3cret"), LoginOutcome::NeedsMulticast);
    EXPECT_EQ(unreachable.bLoggedIn, 0);
    EXPECT_EQ(unreachable.GetLoginUser(), u"admin") << "kept for the multicast command";
    EXPECT_EQ(unreachable.GetLoginPassword(), u"s3cret");
}

TEST_F(DeviceFlows, OpeningReadsTheDeviceInThisSubnet) {
    DEVICE_RECORD record;
    // The adapter list is empty, so these addresses can only have come from the device.
    const SETTINGS_OPENING opening = OpenSettings(true, record, m_url, u"admin", u"s3cret", {});
    EXPECT_TRUE(opening.fromDevice);
    EXPECT_TRUE(opening.staticIp);
    EXPECT_EQ(opening.hostName, u"NVR1");
    EXPECT_EQ(FormatOctets(opening.ip), "192.0.2.20");
    EXPECT_EQ(FormatOctets(opening.gateway), "192.0.2.1");
    EXPECT_EQ(FormatOctets(opening.reference), "192.0.2.20");

    // The record is the one that has just been read with success, yet the failed opening shows
    // zeros: neither the earlier values nor a proposal fill in.
    const SETTINGS_OPENING failed = OpenSettings(true, record, m_url, u"admin", u"wrong", {});
    EXPECT_FALSE(failed.fromDevice);
    EXPECT_FALSE(failed.staticIp) << "DHCP selected, fields empty, no message";
    EXPECT_EQ(FormatOctets(failed.ip), "0.0.0.0");
    EXPECT_EQ(FormatOctets(failed.reference), "0.0.0.0");
}

TEST_F(DeviceFlows, OpeningProposesForAForeignDevice) {
    DEVICE_RECORD record;
    std::vector<uint8_t> reply(256, 0);
    wipcf::WriteText(reply, wipcf::search_reply::Name, "Lobby NVR");
    wipcf::WriteU16(reply, wipcf::search_reply::Type, wipcf::kTypeSearchReply);
    record.FillFromReply(reply);
    RAW_ADAPTER host;
    host.address = "192.0.2.1";
    host.subnetMask = "255.255.255.0";
    const SETTINGS_OPENING opening = OpenSettings(false, record, m_url, u"admin", u"s3cret", {host});
    EXPECT_FALSE(opening.fromDevice);
    EXPECT_EQ(FormatOctets(opening.ip), "192.0.2.2");
    EXPECT_EQ(FormatOctets(opening.gateway), "192.0.2.1");
    EXPECT_EQ(opening.hostName, u"Lobby NVR");
    EXPECT_TRUE(m_device.Requests().empty()) << "a foreign device is not asked over HTTP";
}

TEST_F(DeviceFlows, WebApplyWritesTheSettings) {
    std::atomic<int> writes{0};
    SimNetworkSettings taken;
    // The handler holds references to the two locals above, so no write may reach the server once
    // they are gone. The settings are copied before the count rises, and the test reads the count
    // first, so it sees a complete copy even if the handler runs on another thread.
    m_device.SetSettingsHandler([&](const SimNetworkSettings& s) {
        taken = s;
        ++writes;
    });
    NETWORK_VALUES values;
    values.dhcp = false;
    values.hostName = u"NVR1";
    values.ip = {192, 0, 2, 21};
    values.mask = {255, 255, 255, 0};
    values.gateway = {192, 0, 2, 1};
    values.dns1 = {0, 0, 0, 0};
    const WEB_APPLY_RESULT result = ApplyViaWeb(m_url, u"admin", u"s3cret", values);
    EXPECT_EQ(result.result, CGI_OK);
    EXPECT_TRUE(result.searchAgain);
    EXPECT_FALSE(result.loginFailed);
    ASSERT_EQ(writes.load(), 1);
    EXPECT_EQ(taken.ipAddress, "192.0.2.21");
    EXPECT_EQ(taken.preferredDns, "0.0.0.0") << "the preferred DNS is sent unchanged";
    EXPECT_EQ(taken.alternateDns, "") << "an alternate DNS of 0.0.0.0 is sent empty";
    EXPECT_TRUE(ApplyEndsDialog(true, result.result));

    // The count of writes stays at 1 after this call: a refused login ends the apply before any
    // settings are sent.
    const WEB_APPLY_RESULT refused = ApplyViaWeb(m_url, u"admin", u"wrong", values);
    EXPECT_TRUE(refused.loginFailed);
    EXPECT_EQ(refused.result, CGI_UNAUTHORIZED);
    EXPECT_FALSE(refused.searchAgain);
    EXPECT_FALSE(ApplyEndsDialog(true, refused.result)) << "IDS_ERROR, the dialog stays open";
    EXPECT_EQ(writes.load(), 1);
}

// On the web path success and a timeout both end the dialog, while an error, a missing page or a
// refused login keeps it open.
TEST(ApplyEnd, Table) {
    EXPECT_TRUE(ApplyEndsDialog(false, CGI_ERROR)) << "the multicast path always ends the dialog";
    EXPECT_TRUE(ApplyEndsDialog(true, CGI_TIMEOUT));
    EXPECT_FALSE(ApplyEndsDialog(true, CGI_NOT_FOUND));
    EXPECT_FALSE(ApplyEndsDialog(true, CGI_ERROR));
}
