// The simulator's device list and the replies it builds: the configuration file's rules, and a
// reply that the search decodes back into exactly the configured fields.
#include "SearchResponder.h"
#include "SimConfig.h"
#include "discovery/DEVICE_RECORD.h"
#include "discovery/packets.h"

#include <cstdlib>
#include <gtest/gtest.h>
#include <set>

namespace {

// One text mixes both comment signs, a blank line and both line endings. The second device sets
// just its name, so it shows the defaults: port 80, no address, no login delay and an answered
// login. "Yard" must also come out without the carriage return.
TEST(SimConfig, ReadsEveryKeyOfEachDevice) {
    ::setenv("TOVANIX_TEST_SIM_PASSWORD", "from-env", 1);
    std::vector<SimDevice> devices;
    std::string error;
    ASSERT_TRUE(ParseSimConfig("# two devices\n"
                               "[device]\n"
                               "name = Lobby NVR\n"
                               "mac = 02:00:5e:10:00:01\n"
                               "tag = 1A2b\n"
                               "ip = 192.0.2.10\n"
                               "brand = Halvorn NVR\n"
                               "model = HN-1608\n"
                               "web_port = 8080\n"
                               "user = installer\n"
                               "password_env = TOVANIX_TEST_SIM_PASSWORD\n"
                               "dhcp = 192.0.2.50\n"
                               "multicast_login = silent\n"
                               "login_delay_ms = 2000\n"
                               "\n"
                               "[device]\r\n"
                               "; defaults for the rest\r\n"
                               "name = Yard\r\n",
                               devices, error))
        << error;
    ASSERT_EQ(devices.size(), 2u);
    const SimDevice& d = devices[0];
    EXPECT_EQ(d.name, "Lobby NVR");
    EXPECT_EQ(d.mac, "02:00:5e:10:00:01");
    // Four hex digits in either case become two bytes in written order: "1A2b" gives 0x1A, then
    // 0x2B.
    EXPECT_EQ(d.tag, (std::array<uint8_t, 2>{0x1A, 0x2B}));
    EXPECT_EQ(d.ip, "192.0.2.10");
    EXPECT_EQ(d.brand, "Halvorn NVR");
    EXPECT_EQ(d.model, "HN-1608");
    EXPECT_EQ(d.webPort, 8080);
    EXPECT_EQ(d.user, "installer");
    // The config names the variable; the device gets the variable's value.
    EXPECT_EQ(d.password, "from-env");
    EXPECT_EQ(d.dhcpAddress, "192.0.2.50");
    EXPECT_TRUE(d.silentLogin);
    EXPECT_FALSE(devices[1].silentLogin);
    EXPECT_EQ(d.loginDelayMs, 2000);
    EXPECT_EQ(devices[1].loginDelayMs, 0);
    EXPECT_EQ(devices[1].name, "Yard");
    EXPECT_EQ(devices[1].webPort, 80);
    EXPECT_TRUE(devices[1].ip.empty());
}

// One refused config. GoogleTest builds the test's name from name, so it must be unique and made
// of letters and digits; message is just a part of the expected error text.
struct BadConfig {
    const char* name;
    const char* text;
    const char* message;
};

class SimConfigErrors : public ::testing::TestWithParam<BadConfig> {};

TEST_P(SimConfigErrors, RefusesWithTheLine) {
    // The list starts with one device so that a parser which clears it, or appends to it before
    // failing, changes the size and is caught.
    std::vector<SimDevice> devices{SimDevice{}};
    std::string error;
    EXPECT_FALSE(ParseSimConfig(GetParam().text, devices, error));
    EXPECT_NE(error.find(GetParam().message), std::string::npos) << error;
    EXPECT_EQ(devices.size(), 1u) << "the old list stays";
}

// Several cases sit right at a limit: ports 0 and 65536 lie just outside 1 to 65535, and the name
// has 33 characters where 32 are accepted. "12g4" has the right length but a wrong digit, while
// "123" has good digits but one too few.
INSTANTIATE_TEST_SUITE_P(
    Cases, SimConfigErrors,
    ::testing::Values(
        BadConfig{"Empty", "", "no [device]"},
        BadConfig{"KeyOutsideSection", "name = x\n", "line 1: key outside"},
        BadConfig{"UnknownKey", "[device]\ncolour = red\n", "line 2: unknown key"},
        BadConfig{"UnknownSection", "[devices]\n", "unknown section"},
        BadConfig{"TagNotHex", "[device]\ntag = 12g4\n", "tag"},
        BadConfig{"TagTooShort", "[device]\ntag = 123\n", "tag"},
        BadConfig{"LoginAnswerUnknown", "[device]\nmulticast_login = late\n", "multicast_login"},
        BadConfig{"LoginDelayTooLong", "[device]\nlogin_delay_ms = 60001\n", "login_delay_ms"},
        BadConfig{"LoginDelayNegative", "[device]\nlogin_delay_ms = -1\n", "login_delay_ms"},
        BadConfig{"PortZero", "[device]\nweb_port = 0\n", "web_port"},
        BadConfig{"PortTooBig", "[device]\nweb_port = 65536\n", "web_port"},
        BadConfig{"NameWiderThanField", "[device]\nname = 123456789012345678901234567890123\n", "name"},
        BadConfig{"MissingPasswordVariable", "[device]\npassword_env = TOVANIX_TEST_UNSET_VARIABLE\n",
                  "not set"},
        BadConfig{"NoEquals", "[device]\nname\n", "key = value"}),
    [](const auto& info) { return std::string(info.param.name); });

// Texts may use the full width, 32 for the name and 18 for the MAC, with no room kept for a
// terminating NUL. The run of 'm' passes as a MAC, so this check concerns width, not form.
TEST(SimConfig, AllowsTextsThatFillTheirWholeField) {
    SimDevice d;
    d.name = std::string(32, 'n');
    d.mac = std::string(18, 'm');
    std::string error;
    EXPECT_TRUE(ValidateDevice(d, error)) << error;
}

TEST(SearchResponder, ReplyDecodesToTheConfiguredDevice) {
    SimDevice d;
    d.name = std::string(32, 'N'); // fills the field: no NUL before the type bytes
    d.mac = "02:00:5e:10:00:01";
    // Two different bytes, so swapping them while encoding or decoding would show.
    d.tag = {0xA1, 0x02};
    d.brand = "Zentro";
    d.model = "ZT-4";
    // 65535 sets every bit of the 16-bit port, so a lost byte or a signed read would change it.
    d.webPort = 65535;
    // The address is passed separately and d.ip stays empty, so the decoded address below can come
    // just from this argument.
    const auto reply = SearchResponder::BuildReply(d, "198.51.100.20");
    ASSERT_TRUE(wipcf::IsSearchReply(reply));
    DEVICE_RECORD record;
    record.FillFromReply(reply);
    EXPECT_EQ(record.GetName(), std::u16string(32, u'N'));
    EXPECT_EQ(record.GetMac(), u"02:00:5e:10:00:01");
    EXPECT_EQ(record.GetDeviceTag(), (std::array<uint8_t, 2>{0xA1, 0x02}));
    EXPECT_EQ(record.strIp, u"198.51.100.20");
    EXPECT_EQ(record.GetBrandText(), u"Zentro");
    EXPECT_EQ(record.GetModel(), u"ZT-4");
    EXPECT_EQ(record.Http.nPort, 65535);
}

TEST(SearchResponder, RecognisesOnlySearchRequests) {
    // The buffer has exactly the size of a request: the 64 encoded bytes are recognised, and the
    // first 63 of them are not.
    std::vector<uint8_t> request(64, 0);
    wipcf::EncodeSearchRequest({}, request);
    EXPECT_TRUE(SearchResponder::IsSearchRequest(request));
    EXPECT_FALSE(SearchResponder::IsSearchRequest(std::span(request).first(63)));
    // Each bad request is a fresh copy of the good one with a single thing changed, first the type
    // and then the first magic byte, so each refusal has one cause.
    auto other = request;
    wipcf::WriteU16(other, wipcf::search_request::Type, wipcf::kTypeAuthRequest);
    EXPECT_FALSE(SearchResponder::IsSearchRequest(other));
    auto noMagic = request;
    noMagic[0] = 'X';
    EXPECT_FALSE(SearchResponder::IsSearchRequest(noMagic));
}

// A two-byte tag has 65536 values, so 10000 devices can each have their own. The sets drop
// repeats, so they reach 10000 only if no MAC and no tag occurs twice, and each device must also
// pass ValidateDevice.
TEST(MakeBurstDevices, GivesDistinctMacsAndTagsUpToTheLimit) {
    const auto devices = MakeBurstDevices(SimDevice{}, 10000);
    ASSERT_EQ(devices.size(), 10000u);
    std::set<std::string> macs;
    std::set<std::array<uint8_t, 2>> tags;
    for (const auto& d : devices) {
        macs.insert(d.mac);
        tags.insert(d.tag);
        std::string error;
        EXPECT_TRUE(ValidateDevice(d, error)) << error;
    }
    EXPECT_EQ(macs.size(), 10000u);
    EXPECT_EQ(tags.size(), 10000u);
}

} // namespace
