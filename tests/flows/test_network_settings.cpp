/*
 * Checks the rules for a device's network settings, from reading a typed address to choosing how
 * the new values are sent. Typed text becomes four numbers, either leniently or strictly, and the
 * host's adapters supply a proposal and decide whether a device shares the subnet. The values are
 * then checked in a fixed order, and the first failure is the one reported. Values that pass go
 * over HTTP or are staged in the device record for multicast. The tests are mostly tables that
 * name the failing row, and they need neither a socket nor a real adapter.
 */
#include "app/adapter_choice.h"
#include "app/network_settings.h"
#include "base/text.h"

#include <gtest/gtest.h>

namespace {

// The adapter is left without a name and with its up flag at the default; tests that depend on
// either set them afterwards.
RAW_ADAPTER Adapter(std::string address, std::string mask, std::string gateway,
                    std::vector<std::string> dns = {}) {
    RAW_ADAPTER a;
    a.address = std::move(address);
    a.subnetMask = std::move(mask);
    a.gateway = std::move(gateway);
    a.dnsKnown = true;
    a.dns = std::move(dns);
    return a;
}

NETWORK_VALUES Values(const char* ip, const char* mask, const char* gateway) {
    NETWORK_VALUES v;
    v.dhcp = false;
    v.ip = ParseOctets(std::string_view(ip));
    v.mask = ParseOctets(std::string_view(mask));
    v.gateway = ParseOctets(std::string_view(gateway));
    return v;
}

} // namespace

TEST(AddressEditorReading, Table) {
    struct Row {
        const char* text;
        const char* shown;
    };
    // A number too large keeps its low byte: 300 - 256 = 44. Missing numbers and letters read as
    // 0, and a fifth number is dropped.
    const Row rows[] = {
        {"192.168.1.20", "192.168.1.20"}, {"192.168.1", "192.168.1.0"}, {"", "0.0.0.0"},
        {"300.1.1.1", "44.1.1.1"},        {"1.2.3.4.5", "1.2.3.4"},     {"a.b.7.x", "0.0.7.0"}};
    for (const auto& row : rows)
        EXPECT_EQ(FormatOctets(ParseOctets(std::string_view(row.text))), row.shown) << row.text;
}

// The strict reading refuses what the editor's reading would turn into some address; where both
// read a text they must agree, or a typed address and a shown one could differ.
TEST(StrictAddressReading, RefusesWhatTheEditorWouldGuess) {
    using namespace std::string_view_literals;
    struct Row {
        std::string_view text;
        const char* strict; // nullptr: refused
        const char* editor;
    };
    // The lenient reading skips the empty piece in "1..2.3", which moves the later numbers forward
    // to 1.2.3.0. The row with a null character needs the sv suffix: without it the text would end
    // at the null and be a valid address.
    const Row rows[] = {
        {"192.0.2.10", "192.0.2.10", "192.0.2.10"},
        {"0.0.0.0", "0.0.0.0", "0.0.0.0"},
        {"255.255.255.255", "255.255.255.255", "255.255.255.255"},
        {"192.0.2.010", nullptr, "192.0.2.10"},
        {"1.2.3", nullptr, "1.2.3.0"},
        {"1.2.3.4.5", nullptr, "1.2.3.4"},
        {"300.1.1.1", nullptr, "44.1.1.1"},
        {"1..2.3", nullptr, "1.2.3.0"},
        {"1.2.3.4.", nullptr, "1.2.3.4"},
        {" 1.2.3.4", nullptr, "1.2.3.4"},
        {"1.2.3.4x", nullptr, "1.2.3.4"},
        {"1.2.3.4\0.9"sv, nullptr, "1.2.3.4"},
        {"", nullptr, "0.0.0.0"},
    };
    for (const auto& row : rows) {
        Octets strict{9, 9, 9, 9};
        const bool read = ParseStrictOctets(row.text, strict);
        EXPECT_EQ(read, row.strict != nullptr) << row.text;
        EXPECT_EQ(FormatOctets(strict), read ? row.strict : "9.9.9.9") << row.text; // untouched on refusal
        EXPECT_EQ(FormatOctets(ParseOctets(row.text)), row.editor) << row.text;
    }
    Octets wide{};
    EXPECT_TRUE(ParseStrictOctets(u"198.51.100.7"sv, wide));
    EXPECT_EQ(wide, (Octets{198, 51, 100, 7}));
    EXPECT_FALSE(ParseStrictOctets(u"198.51.100.\uFF17"sv, wide)); // a full-width digit is not a digit
}

TEST(Proposal, FromLastUsableAdapter) {
    struct Row {
        const char* name;
        std::vector<RAW_ADAPTER> adapters;
        const char* ip;
        const char* mask;
        const char* gateway;
        const char* dns1;
        const char* dns2;
    };
    const Row rows[] = {
        {"next address",
         {Adapter("192.168.1.30", "255.255.255.0", "192.168.1.1", {"8.8.8.8", "8.8.4.4", "9.9.9.9"})},
         "192.168.1.31",
         "255.255.255.0",
         "192.168.1.1",
         "8.8.8.8",
         "8.8.4.4"},
        {"254 wraps to 10",
         {Adapter("192.168.1.254", "255.255.255.0", "192.168.1.1")},
         "192.168.1.10",
         "255.255.255.0",
         "192.168.1.1",
         "0.0.0.0",
         "0.0.0.0"},
        {"no gateway",
         {Adapter("192.168.1.30", "255.255.255.0", "", {"1.1.1.1"})},
         "192.168.1.31",
         "255.255.255.0",
         "192.168.1.1",
         "1.1.1.1",
         "0.0.0.0"},
        {"last usable wins",
         {Adapter("10.0.0.5", "255.0.0.0", "10.0.0.1"), Adapter("192.0.2.7", "255.255.255.0", "192.0.2.1"),
          Adapter("0.0.0.0", "", "")},
         "192.0.2.8",
         "255.255.255.0",
         "192.0.2.1",
         "0.0.0.0",
         "0.0.0.0"},
        {"no usable adapter",
         {Adapter("0.0.0.0", "", "")},
         "0.0.0.1",
         "0.0.0.0",
         "0.0.0.0",
         "0.0.0.0",
         "0.0.0.0"},
    };
    for (const auto& row : rows) {
        const NETWORK_PROPOSAL p = ProposeFromAdapters(row.adapters, u"NVR-1");
        EXPECT_EQ(FormatOctets(p.values.ip), row.ip) << row.name;
        EXPECT_EQ(FormatOctets(p.values.mask), row.mask) << row.name;
        EXPECT_EQ(FormatOctets(p.values.gateway), row.gateway) << row.name;
        EXPECT_EQ(FormatOctets(p.values.dns1), row.dns1) << row.name;
        EXPECT_EQ(FormatOctets(p.values.dns2), row.dns2) << row.name;
        EXPECT_TRUE(p.values.dhcp) << row.name << ": DHCP stays selected";
        // The reference is the proposed address itself, as no address of the device has been read.
        EXPECT_EQ(p.reference, p.values.ip) << row.name;
        EXPECT_EQ(p.values.hostName, u"NVR-1");
    }
    EXPECT_EQ(FormatOctets(ProposeFromAdapters(
                               std::vector<RAW_ADAPTER>(256, Adapter("10.1.1.1", "255.0.0.0", "")), u"")
                               .values.ip),
              "0.0.0.1")
        << "more adapters than the walk has room for";
}

TEST(ApplyChecks, RulesInOrder) {
    const std::vector<LISTED_DEVICE> rows = {{u"192.168.1.20", u"aa"}, {u"192.168.1.40", u"bb"}};
    struct Row {
        const char* name;
        NETWORK_VALUES values;
        ApplyCheck result;
    };
    const Row cases[] = {
        {"valid", Values("192.168.1.21", "255.255.255.0", "192.168.1.1"), ApplyCheck::Ok},
        {"ends in 0", Values("192.168.1.0", "255.255.255.0", "192.168.1.1"), ApplyCheck::InvalidIp},
        {"ends in 255", Values("192.168.1.255", "255.255.255.0", "192.168.1.1"), ApplyCheck::InvalidIp},
        {"starts with 0", Values("0.1.2.3", "255.255.255.0", "0.1.2.1"), ApplyCheck::InvalidIp},
        {"starts with 254", Values("254.1.1.1", "255.255.255.0", "254.1.1.2"), ApplyCheck::InvalidIp},
        {"second 255", Values("10.255.1.1", "255.255.255.0", "10.255.1.2"), ApplyCheck::InvalidIp},
        {"253 first", Values("253.1.1.1", "255.255.255.0", "253.1.1.2"), ApplyCheck::Ok},
        {"1.0.0.1", Values("1.0.0.1", "255.255.255.0", "1.0.0.2"), ApplyCheck::Ok},
        {"another device's address", Values("192.168.1.40", "255.255.255.0", "192.168.1.1"),
         ApplyCheck::IpUsed},
        {"own current address", Values("192.168.1.20", "255.255.255.0", "192.168.1.1"), ApplyCheck::Ok},
        {"mask 255.255.0.0", Values("192.168.1.21", "255.255.0.0", "192.168.1.1"), ApplyCheck::InvalidMask},
        {"mask 255.255.255.128", Values("192.168.1.21", "255.255.255.128", "192.168.1.1"),
         ApplyCheck::InvalidMask},
        {"mask 7.7.7.0", Values("192.168.1.21", "7.7.7.0", "192.168.1.1"), ApplyCheck::Ok},
        {"gateway elsewhere", Values("192.168.1.20", "255.255.255.0", "192.168.2.1"),
         ApplyCheck::InvalidGateway},
        {"gateway .254", Values("192.168.1.20", "255.255.255.0", "192.168.1.254"), ApplyCheck::Ok},
        {"empty page", Values("", "", ""), ApplyCheck::InvalidIp},
        {"address check before mask", Values("192.168.1.40", "0.0.0.0", "1.1.1.1"), ApplyCheck::IpUsed},
    };
    for (const auto& c : cases)
        EXPECT_EQ(CheckNetworkValues(c.values, rows, u"aa"), c.result) << c.name;
}

TEST(ApplyChecks, PathChoice) {
    const Octets current{192, 168, 1, 20};
    EXPECT_TRUE(ChooseWebPath(true, {192, 168, 1, 21}, current));
    EXPECT_FALSE(ChooseWebPath(true, {192, 168, 5, 21}, current));
    EXPECT_FALSE(ChooseWebPath(false, {192, 168, 1, 21}, current)) << "foreign subnet: always multicast";
}

TEST(ApplyChecks, StagingForMulticast) {
    DEVICE_RECORD record;
    NETWORK_VALUES v = Values("192.168.1.50", "255.255.255.0", "192.168.1.1");
    v.dns1 = {8, 8, 8, 8};
    StageNetConfig(record, v);
    EXPECT_EQ(record.GetNetConfigDhcp(), 0);
    EXPECT_EQ(record.GetNetConfigText(wipcf::network_request::Ip), "192.168.1.50");
    EXPECT_EQ(record.GetNetConfigText(wipcf::network_request::Dns1), "8.8.8.8");
    EXPECT_EQ(record.GetNetConfigText(wipcf::network_request::Dns2), "") << "0.0.0.0 is written empty";
    // The same record is staged again, so the DHCP flag must replace the 0 of the first staging.
    v.dhcp = true;
    StageNetConfig(record, v);
    EXPECT_EQ(record.GetNetConfigDhcp(), 1);
}

TEST(SameSubnet, FirstThreeNumbersOfTheDeviceText) {
    struct Case {
        const char* ip;
        Octets local;
        bool shares;
    };
    const Case cases[] = {
        {"192.0.2.77", {192, 0, 2, 1}, true},
        {"192.0.3.77", {192, 0, 2, 1}, false},
        {"192.0.2", {192, 0, 2, 1}, true}, // the fourth number is never compared
        {"192.0", {192, 0, 0, 1}, false},  // fewer than three numbers never match
        {"", {0, 0, 0, 0}, false},
        {"192..0.2.9", {192, 0, 2, 1}, true},    // empty pieces are skipped
        {"192.0.2.77", {-1, -1, -1, -1}, false}, // no local address known
    };
    for (const Case& c : cases)
        EXPECT_EQ(SharesFirstThree(AsciiToUtf16(c.ip), c.local), c.shares) << c.ip;
}

// Two segments: each device is judged, and proposed to, by the adapter its reply came in on.
TEST(SameSubnet, ByTheArrivalAdapter) {
    RAW_ADAPTER lan = Adapter("192.0.2.1", "255.255.255.0", "192.0.2.254");
    lan.name = "eth0";
    RAW_ADAPTER vlan = Adapter("203.0.113.1", "255.255.255.0", "");
    vlan.name = "eth1";
    // The order matters: eth1 is the last usable adapter and so the fallback for a device whose
    // adapter is unknown or gone.
    const std::vector<RAW_ADAPTER> adapters = {lan, vlan};
    struct Case {
        const char* name;
        const char* ip;
        std::u16string adapter;
        bool same;
        const char* proposed;
    };
    const Case cases[] = {
        {"first segment", "192.0.2.10", u"eth0", true, "192.0.2.2"},
        {"second segment", "203.0.113.10", u"eth1", true, "203.0.113.2"},
        {"the other segment's subnet", "203.0.113.10", u"eth0", false, "192.0.2.2"},
        {"foreign behind the second", "198.51.100.20", u"eth1", false, "203.0.113.2"},
        {"adapter not known: the last usable", "203.0.113.10", u"", true, "203.0.113.2"},
        {"adapter gone: the last usable", "192.0.2.10", u"eth9", false, "203.0.113.2"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(InThisSubnet(AsciiToUtf16(c.ip), c.adapter, adapters), c.same) << c.name;
        EXPECT_EQ(FormatOctets(ProposeFromAdapters(adapters, u"", c.adapter).values.ip), c.proposed)
            << c.name;
    }
    EXPECT_FALSE(InThisSubnet(u"192.0.2.10", u"eth0", {})) << "no adapter at all";
}

// An adapter is usable when it is up and has an address. An empty message accepts the choice;
// otherwise it names the adapter at fault, even if the ones before it are fine, and lists the
// usable ones.
TEST(AdapterChoice, EachNamedAdapterMustBeUsable) {
    RAW_ADAPTER eth0 = Adapter("192.0.2.1", "255.255.255.0", "");
    eth0.name = "eth0";
    eth0.up = true;
    RAW_ADAPTER eth1 = Adapter("203.0.113.1", "255.255.255.0", "");
    eth1.name = "eth1";
    eth1.up = true;
    // This adapter lacks an address as well, but the expected message says only "down": that state
    // is reported first.
    RAW_ADAPTER down = Adapter("", "", "");
    down.name = "eth2";
    RAW_ADAPTER bare = Adapter("", "", "");
    bare.name = "eth3";
    bare.up = true;
    const std::vector<RAW_ADAPTER> adapters = {eth0, eth1, down, bare};
    struct Case {
        std::vector<std::string> names;
        const char* message;
    };
    const Case cases[] = {
        {{"eth0"}, ""},
        {{"eth1", "eth0"}, ""},
        {{"eth7"}, "--adapter eth7: no such adapter; usable adapters: eth0, eth1"},
        {{"eth0", "eth2"}, "--adapter eth2: down; usable adapters: eth0, eth1"},
        {{"eth3"}, "--adapter eth3: no IPv4 address; usable adapters: eth0, eth1"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(CheckAdapterChoice(c.names, adapters), c.message) << c.names.back();
    // The list holds only eth2, which is down, so eth0 is unknown here and the message has "none"
    // in place of an empty list.
    EXPECT_EQ(CheckAdapterChoice({"eth0"}, {down}), "--adapter eth0: no such adapter; usable adapters: none");
}
