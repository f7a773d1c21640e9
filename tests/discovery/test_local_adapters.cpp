// The adapter listing rules on tables of fake adapters, and the resolver configuration parser.
#include "discovery/local_adapters.h"
#include "discovery/resolv_conf.h"

#include <cstdio>
#include <fstream>
#include <gtest/gtest.h>
#include <ostream>
#include <string>
#include <string_view>
#include <unistd.h>
#include <vector>

namespace {

using namespace std::string_view_literals;

// With dnsKnown false the adapter stands for one whose DNS query failed. The rules then ignore its
// dns list and keep the texts the work entry already holds.
RAW_ADAPTER Adapter(std::string address, std::string gateway = "", std::vector<std::string> dns = {},
                    bool dnsKnown = true) {
    RAW_ADAPTER a;
    a.address = std::move(address);
    a.subnetMask = "255.255.255.0";
    a.gateway = std::move(gateway);
    a.dns = std::move(dns);
    a.dnsKnown = dnsKnown;
    return a;
}

// The DNS texts default to empty, so rows without servers can leave them out. The gateway has no
// such default because a listed adapter shows one even when none was configured.
struct Expected {
    std::string address;
    std::string gateway;
    std::string dns1 = "";
    std::string dns2 = "";
};

struct RulesCase {
    const char* name;
    std::vector<RAW_ADAPTER> raw;
    std::vector<Expected> listed;
};

// GoogleTest finds this overload through the argument's namespace and prints the case name.
// Without it, a failing parameter would appear as a dump of the struct's bytes.
void PrintTo(const RulesCase& c, std::ostream* os) {
    *os << c.name;
}

class AdapterRules : public ::testing::TestWithParam<RulesCase> {};

TEST_P(AdapterRules, ListsUsableAdaptersInOrder) {
    const RulesCase& c = GetParam();
    LocalAdapterList list{LOCAL_ADAPTER{}}; // a stale entry the listing must clear
    LOCAL_ADAPTER work;
    // Both sizes have to match before the loop, which uses the position in list to index the
    // expected rows.
    ASSERT_EQ(ApplyAdapterRules(c.raw, list, work), c.listed.size());
    ASSERT_EQ(list.size(), c.listed.size());
    for (size_t i = 0; i < list.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(list[i].Address(), c.listed[i].address);
        // Adapter() gives each row this mask, so the table does not repeat it.
        EXPECT_EQ(list[i].SubnetMask(), "255.255.255.0");
        EXPECT_EQ(list[i].Gateway(), c.listed[i].gateway);
        EXPECT_EQ(list[i].Dns1(), c.listed[i].dns1);
        EXPECT_EQ(list[i].Dns2(), c.listed[i].dns2);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Table, AdapterRules,
    ::testing::Values(
        RulesCase{"NoAdapters", {}, {}},
        RulesCase{"ZeroAddressSkipped",
                  {Adapter("0.0.0.0", "192.0.2.254"), Adapter("192.0.2.5", "192.0.2.254")},
                  {{"192.0.2.5", "192.0.2.254", "", ""}}},
        RulesCase{
            "NoAddressSkipped", {Adapter(""), Adapter("198.51.100.7")}, {{"198.51.100.7", "198.51.100.7"}}},
        RulesCase{"NoGatewayGivesOwnAddress", {Adapter("192.0.2.5")}, {{"192.0.2.5", "192.0.2.5", "", ""}}},
        RulesCase{"OneDnsLeavesSecondEmpty",
                  {Adapter("192.0.2.5", "192.0.2.254", {"192.0.2.53"})},
                  {{"192.0.2.5", "192.0.2.254", "192.0.2.53", ""}}},
        RulesCase{"ThirdDnsDropped",
                  {Adapter("192.0.2.5", "", {"192.0.2.53", "192.0.2.54", "192.0.2.55"})},
                  {{"192.0.2.5", "192.0.2.5", "192.0.2.53", "192.0.2.54"}}},
        // The failed query keeps the texts of the adapter before it, which is the work entry's.
        RulesCase{"FailedDnsKeepsPreviousAdapterTexts",
                  {Adapter("192.0.2.5", "", {"192.0.2.53", "192.0.2.54"}),
                   Adapter("198.51.100.7", "", {"198.51.100.53"}, false)},
                  {{"192.0.2.5", "192.0.2.5", "192.0.2.53", "192.0.2.54"},
                   {"198.51.100.7", "198.51.100.7", "192.0.2.53", "192.0.2.54"}}},
        RulesCase{"PlatformOrderKept",
                  {Adapter("198.51.100.7"), Adapter("0.0.0.0"), Adapter("192.0.2.5")},
                  {{"198.51.100.7", "198.51.100.7"}, {"192.0.2.5", "192.0.2.5"}}}),
    [](const ::testing::TestParamInfo<RulesCase>& info) { return std::string(info.param.name); });

TEST(AdapterRulesWork, FailedDnsOnFirstAdapterKeepsTextsOfThePreviousListing) {
    LocalAdapterList list;
    LOCAL_ADAPTER work;
    ApplyAdapterRules({Adapter("192.0.2.5", "", {"192.0.2.53"})}, list, work);
    ApplyAdapterRules({Adapter("192.0.2.6", "", {}, false)}, list, work);
    ASSERT_EQ(list.size(), 1u);
    EXPECT_EQ(list[0].Address(), "192.0.2.6");
    EXPECT_EQ(list[0].Dns1(), "192.0.2.53");

    LOCAL_ADAPTER fresh; // the owner's work entry starts with empty texts
    ApplyAdapterRules({Adapter("192.0.2.6", "", {}, false)}, list, fresh);
    EXPECT_EQ(list[0].Dns1(), "");
    EXPECT_EQ(list[0].Dns2(), "");
}

TEST(AdapterRulesWork, DhcpFlagAndMaskCopied) {
    RAW_ADAPTER dynamic = Adapter("192.0.2.5");
    dynamic.dhcp = true;
    dynamic.subnetMask = "255.255.254.0";
    LocalAdapterList list;
    LOCAL_ADAPTER work;
    // The static adapter comes after the dynamic one on purpose: its 0 shows that the DHCP flag is
    // set afresh for each adapter and not carried over as DNS texts can be.
    ApplyAdapterRules({dynamic, Adapter("192.0.2.6")}, list, work);
    ASSERT_EQ(list.size(), 2u);
    EXPECT_EQ(list[0].nDhcpEnabled, 1);
    EXPECT_EQ(list[0].SubnetMask(), "255.255.254.0");
    EXPECT_EQ(list[1].nDhcpEnabled, 0);
}

TEST(AdapterRulesWork, OverlongTextStaysTerminated) {
    LocalAdapterList list;
    LOCAL_ADAPTER work;
    // The gateway text has 17 characters. The entry keeps the first 15, which drops the final
    // ".9".
    ApplyAdapterRules({Adapter("192.0.2.5", "192.000.002.254.9")}, list, work);
    ASSERT_EQ(list.size(), 1u);
    EXPECT_EQ(list[0].Gateway(), "192.000.002.254");
}

// Going over the cap empties the whole list and does not cut it: kMaxAdapters entries are all
// listed, one more gives 0. The input repeats one adapter, which also shows that equal addresses
// are listed separately and not merged.
TEST(AdapterRulesLimit, MoreThan255UsableAdaptersGiveAnEmptyList) {
    for (size_t count : {kMaxAdapters, kMaxAdapters + 1}) {
        SCOPED_TRACE(count);
        const std::vector<RAW_ADAPTER> raw(count, Adapter("192.0.2.5"));
        LocalAdapterList list;
        LOCAL_ADAPTER work;
        const size_t expected = count <= kMaxAdapters ? count : 0;
        EXPECT_EQ(ApplyAdapterRules(raw, list, work), expected);
        EXPECT_EQ(list.size(), expected);
    }
}

// The cap applies to what is left after the address filter. Counting the raw links first would
// turn these 301 entries into an empty list.
TEST(AdapterRulesLimit, LinksWithoutAddressDoNotCountTowardsTheCap) {
    // 300 links that are down or unaddressed (each kind), then the one real adapter.
    std::vector<RAW_ADAPTER> raw(150, Adapter(""));
    raw.insert(raw.end(), 150, Adapter("0.0.0.0"));
    raw.push_back(Adapter("192.0.2.5"));
    LocalAdapterList list;
    LOCAL_ADAPTER work;
    ASSERT_EQ(ApplyAdapterRules(raw, list, work), 1u);
    EXPECT_EQ(list[0].Address(), "192.0.2.5");
}

struct OctetsCase {
    const char* name;
    std::vector<RAW_ADAPTER> raw;
    std::vector<int32_t> octets;
};

void PrintTo(const OctetsCase& c, std::ostream* os) {
    *os << c.name;
}

class LocalOctets : public ::testing::TestWithParam<OctetsCase> {};

TEST_P(LocalOctets, SplitLastUsableAddress) {
    // No row expects a parsed -7, so a part that was not written stays visible. Starting from
    // zeros would hide the difference between an untouched octet and one read as 0.
    Octets octets{-7, -7, -7, -7};
    LocalAddressOctetsFrom(GetParam().raw, octets);
    EXPECT_EQ(std::vector<int32_t>(octets.begin(), octets.end()), GetParam().octets);
}

// The last usable adapter supplies the address, even when an unusable one follows it. The text is
// split at the dots, empty parts are skipped and at most four are stored, so ".10..20.30.40.50"
// gives 10, 20, 30, 40 and loses the 50. Each part is read as a leading number: "1x" gives 1, "+2"
// gives 2, and "-3" stays negative because the octets are signed integers. With no usable adapter,
// or too many, the output keeps its old numbers.
INSTANTIATE_TEST_SUITE_P(
    Table, LocalOctets,
    ::testing::Values(
        OctetsCase{"NoneLeavesNumbers", {Adapter("0.0.0.0")}, {-7, -7, -7, -7}},
        OctetsCase{"LastOfTwo", {Adapter("192.168.1.10"), Adapter("198.51.100.7")}, {198, 51, 100, 7}},
        OctetsCase{"LastUsableNotLastListed", {Adapter("192.0.2.5"), Adapter("0.0.0.0")}, {192, 0, 2, 5}},
        OctetsCase{"FewerPartsWriteFewer", {Adapter("10.20")}, {10, 20, -7, -7}},
        OctetsCase{"EmptyPartsSkipped", {Adapter(".10..20.30.40.50")}, {10, 20, 30, 40}},
        OctetsCase{"LeadingNumberRule", {Adapter(" 1x.+2.-3.4")}, {1, 2, -3, 4}},
        OctetsCase{"TooManyAdapters",
                   std::vector<RAW_ADAPTER>(kMaxAdapters + 1, Adapter("192.0.2.5")),
                   {-7, -7, -7, -7}}),
    [](const ::testing::TestParamInfo<OctetsCase>& info) { return std::string(info.param.name); });

// The text is a string_view so that a row can hold a zero byte: with the sv suffix BinaryNoise
// keeps its full length, where a plain literal would end at that byte.
struct ResolvCase {
    const char* name;
    std::string_view text;
    std::vector<std::string> servers;
};

void PrintTo(const ResolvCase& c, std::ostream* os) {
    *os << c.name;
}

class ResolvConf : public ::testing::TestWithParam<ResolvCase> {};

TEST_P(ResolvConf, ParsesIPv4Nameservers) {
    EXPECT_EQ(ParseResolvConf(GetParam().text), GetParam().servers);
}

INSTANTIATE_TEST_SUITE_P(
    Table, ResolvConf,
    ::testing::Values(
        ResolvCase{"Empty", "", {}},
        ResolvCase{
            "Typical",
            "# generated\nsearch example.net\nnameserver 192.0.2.53\nnameserver 192.0.2.54\noptions edns0\n",
            {"192.0.2.53", "192.0.2.54"}},
        ResolvCase{"BlanksTabsCrlfAndTrailingComment",
                   "  nameserver\t198.51.100.1   # primary\r\nnameserver 198.51.100.2",
                   {"198.51.100.1", "198.51.100.2"}},
        ResolvCase{"CommentedOut", "#nameserver 192.0.2.1\n; nameserver 192.0.2.2\n", {}},
        ResolvCase{"IPv6AndMalformedIgnored",
                   "nameserver 2001:db8::1\nnameserver 192.0.2.300\nnameserver 192.0.2\nnameserver\n"
                   "nameserver 192.0.2.1extra\nnameserver 192.0.2.7\n",
                   {"192.0.2.7"}},
        ResolvCase{"KeywordMustMatchWhole", "nameservers 192.0.2.1\nNAMESERVER 192.0.2.2\n", {}},
        ResolvCase{"AtMostThree",
                   "nameserver 192.0.2.1\nnameserver 192.0.2.2\nnameserver 192.0.2.3\nnameserver 192.0.2.4\n",
                   {"192.0.2.1", "192.0.2.2", "192.0.2.3"}},
        ResolvCase{"BinaryNoise", "nameserver 192.0.2.9\0\xff\xfe\nnameserver 192.0.2.8"sv, {"192.0.2.8"}}),
    [](const ::testing::TestParamInfo<ResolvCase>& info) { return std::string(info.param.name); });

TEST(ResolvConfFile, MissingFileIsAFailedQuery) {
    // nullopt marks a failed read and differs from the empty vector that ParseResolvConf returns
    // for a text without servers.
    EXPECT_EQ(ReadResolvConf("/nonexistent/resolv.conf"), std::nullopt);
    // mkstemp replaces the six X characters in place, so the path has to be a writable array.
    char path[] = "/tmp/tovanix-resolv-XXXXXX";
    const int fd = mkstemp(path);
    ASSERT_GE(fd, 0);
    close(fd);
    // The unnamed stream is destroyed at the end of this statement, which flushes and closes the
    // file before it is read back.
    std::ofstream(path) << "nameserver 192.0.2.53\n";
    EXPECT_EQ(ReadResolvConf(path), std::vector<std::string>{"192.0.2.53"});
    std::remove(path);
}

} // namespace
