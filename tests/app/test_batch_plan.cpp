// The batch plan: the CSV plan file with its columns and line-naming errors, ranges and what they
// skip, and the rules every static entry passes against the pass and the rest of the plan; aborting a
// run.
#include "app/batch_plan.h"
#include "app/batch_run.h"
#include "app/device_export.h"
#include "base/text.h"
#include "support/fake_command.h"
#include "support/sim_device.h"

#include <atomic>
#include <chrono>
#include <gtest/gtest.h>
#include <list>
#include <memory>
#include <mutex>
#include <thread>

namespace {

const std::string kHeader = "mac,mode,ip,mask,gateway,dns1,dns2\n";

// One parser run. The name becomes part of the GoogleTest test name, so it must be unique in the
// table and hold only letters, digits and underscores. A space or a hyphen would break the
// registration of the whole suite.
struct PlanCase {
    const char* name;
    std::string text;
    std::string error; // empty: accepted
};

class PlanFile : public testing::TestWithParam<PlanCase> {};

// Runs once for each row of the table below. An accepted row checks only the result, with the
// parser's message printed if it refuses. What lands in the fields is left to the later tests.
TEST_P(PlanFile, AcceptsOrNamesTheFault) {
    std::vector<BATCH_ENTRY> plan;
    std::string error;
    const bool ok = ParsePlanCsv(GetParam().text, plan, error);
    if (GetParam().error.empty()) {
        EXPECT_TRUE(ok) << error;
    } else {
        EXPECT_FALSE(ok);
        // The message is compared whole, so a change to the wording, the line number or the quoted
        // value in the parser has to be repeated in the table.
        EXPECT_EQ(error, GetParam().error);
        EXPECT_TRUE(plan.empty());
    }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, PlanFile,
    testing::Values(
        PlanCase{"StaticAndDhcp",
                 kHeader + "02:00:5e:10:00:01,static,192.0.2.31,255.255.255.0,192.0.2.1,192.0.2.53,\n"
                           "02-00-5E-10-00-02,dhcp,,,,,\r\n\n",
                 ""},
        PlanCase{"ByteOrderMarkAndCrLfHeader",
                 "\xEF\xBB\xBF"
                 "mac,mode,ip,mask,gateway,dns1,dns2\r\n",
                 ""},
        PlanCase{"ColumnsInAnyOrderAndExportOnlyOnes",
                 "label,no,ip,name,mac,mode,mask,gateway,location,model\n"
                 "Gate,1,192.0.2.31,x,02:00:5e:10:00:01,static,255.255.255.0,192.0.2.1,Hall,HN-1608\n",
                 ""},
        PlanCase{"MacOnly", "mac\n02:00:5e:10:00:01\n", ""},
        PlanCase{"Empty", "",
                 "line 1: no header: the first line names the columns, such as " + std::string(kPlanHeader)},
        PlanCase{"BlankLinesOnly", "\n \r\n",
                 "line 1: no header: the first line names the columns, such as " + std::string(kPlanHeader)},
        PlanCase{"UnknownColumn", "mac,ip,colour\n", "line 1: unknown column: colour"},
        PlanCase{"ColumnOfOtherCase", "MAC,ip\n", "line 1: unknown column: MAC"},
        PlanCase{"RepeatedColumn", "\nmac,ip,label,ip\n", "line 2: the column ip is named twice"},
        PlanCase{"NoMacColumn", "mode,ip,label\n", "line 1: the header names no mac column"},
        PlanCase{"UnnamedColumn", "mac,,ip\n", "line 1: column 2 has no name"},
        PlanCase{"LabelOf63", "mac,label\n02:00:5e:10:00:01," + std::string(63, 'x') + "\n", ""},
        PlanCase{"LabelOf64", "mac,label\n02:00:5e:10:00:01," + std::string(64, 'x') + "\n",
                 "line 2: label: longer than 63 characters"},
        // Counted in UTF-16 code units: 63 two-byte letters fit.
        PlanCase{"LabelOf63NonAscii",
                 "mac,label\n02:00:5e:10:00:01," +
                     [] {
                         std::string text;
                         // Each turn adds two bytes that decode to one UTF-16 unit. The label is
                         // 126 bytes long but counts as 63, so a limit applied to the bytes would
                         // wrongly refuse it.
                         for (int i = 0; i < 63; ++i)
                             text += "\xC3\xA9";
                         return text;
                     }() +
                     "\n",
                 ""},
        PlanCase{"LocationOf128", "mac,location\n02:00:5e:10:00:01,\"" + std::string(128, 'x') + "\"\n",
                 "line 2: location: longer than 127 characters"},
        PlanCase{"QuoteLeftOpen", "mac,label\n02:00:5e:10:00:01,\"Gate\n",
                 "line 2: a quoted field is not closed"},
        PlanCase{"TextAfterClosingQuote", "mac,label\n02:00:5e:10:00:01,\"Gate\"x\n",
                 "line 2: text after a closing quote"},
        // A quoted line feed belongs to its field: the next record starts on line 4.
        PlanCase{"ErrorAfterAQuotedLineFeed",
                 "mac,label\n02:00:5e:10:00:01,\"Gate\nNorth\"\n02:00:5e:10:00,\n",
                 "line 4: mac: not a MAC address: 02:00:5e:10:00"},
        PlanCase{"KeptEntryWithBadIp", "mac,ip\n02:00:5e:10:00:01,192.0.2\n",
                 "line 2: ip: not a dotted IPv4 address: 192.0.2"},
        PlanCase{"StaticWithoutMaskColumn",
                 "mac,mode,ip,gateway\n02:00:5e:10:00:01,static,192.0.2.31,192.0.2.1\n",
                 "line 2: mask: a static entry needs it"},
        PlanCase{"SixFields", kHeader + "02:00:5e:10:00:01,dhcp,,,,\n", "line 2: 7 fields expected, found 6"},
        PlanCase{"EightFields", kHeader + "02:00:5e:10:00:01,dhcp,,,,,,\n",
                 "line 2: 7 fields expected, found 8"},
        PlanCase{"MacFiveBytes", kHeader + "02:00:5e:10:00,dhcp,,,,,\n",
                 "line 2: mac: not a MAC address: 02:00:5e:10:00"},
        PlanCase{"MacMixedSeparators", kHeader + "02:00-5e:10:00:01,dhcp,,,,,\n",
                 "line 2: mac: not a MAC address: 02:00-5e:10:00:01"},
        PlanCase{"MacTwiceOtherSpelling",
                 kHeader + "\n02:00:5e:10:00:01,dhcp,,,,,\n02-00-5E-10-00-01,dhcp,,,,,\n",
                 "line 4: mac: 02-00-5E-10-00-01 is planned twice"},
        PlanCase{"UnknownMode", kHeader + "02:00:5e:10:00:01,Static,192.0.2.31,255.255.255.0,192.0.2.1,,\n",
                 "line 2: mode: dhcp, static or empty expected, found Static"},
        PlanCase{"DhcpWithAddress", kHeader + "02:00:5e:10:00:01,dhcp,192.0.2.31,,,,\n",
                 "line 2: ip: a DHCP entry carries no address"},
        PlanCase{"StaticWithoutGateway", kHeader + "02:00:5e:10:00:01,static,192.0.2.31,255.255.255.0,,,\n",
                 "line 2: gateway: a static entry needs it"},
        PlanCase{"OctetTooLarge",
                 kHeader + "02:00:5e:10:00:01,static,192.0.2.256,255.255.255.0,192.0.2.1,,\n",
                 "line 2: ip: not a dotted IPv4 address: 192.0.2.256"},
        PlanCase{"LeadingZero", kHeader + "02:00:5e:10:00:01,static,192.0.2.31,255.255.255.0,192.0.2.01,,\n",
                 "line 2: gateway: not a dotted IPv4 address: 192.0.2.01"},
        PlanCase{"BadDns2", kHeader + "02:00:5e:10:00:01,static,192.0.2.31,255.255.255.0,192.0.2.1,,x\n",
                 "line 2: dns2: not a dotted IPv4 address: x"}),
    [](const testing::TestParamInfo<PlanCase>& info) { return std::string(info.param.name); });

// Parses a text that should give one entry and returns the first. It uses EXPECT because the
// ASSERT macros return without a value and cannot stand in a function that returns one.
BATCH_ENTRY ReadOne(const std::string& text) {
    std::vector<BATCH_ENTRY> plan;
    std::string error;
    EXPECT_TRUE(ParsePlanCsv(text, plan, error)) << error;
    // front() on an empty vector is undefined, so a failed parse hands back a default entry. The
    // caller then reports mismatches instead of crashing.
    return plan.empty() ? BATCH_ENTRY{} : plan.front();
}

TEST(PlanFile, FieldsLandInTheirColumnsWhateverTheOrder) {
    // Every column holds a different value, so two swapped columns cannot go unnoticed. The
    // location has a line break inside its quotes, which must not end the record. The mac column
    // comes last, right before the CR LF.
    const BATCH_ENTRY e = ReadOne("dns1,label,model,gateway,ip,mode,mask,location,mac\n"
                                  "192.0.2.53,\"Gate, \"\"north\"\"\",HN-1608,192.0.2.1,192.0.2.31,static,"
                                  "255.255.255.0,\"Hall\r\nfloor 2\",02:00:5e:10:00:01\r\n");
    // Also shows that the carriage return of the line end is not taken into the last field.
    EXPECT_EQ(e.mac, u"02:00:5e:10:00:01");
    EXPECT_FALSE(e.keep);
    EXPECT_FALSE(e.dhcp);
    EXPECT_EQ(FormatOctets(e.ip), "192.0.2.31");
    EXPECT_EQ(FormatOctets(e.mask), "255.255.255.0");
    EXPECT_EQ(FormatOctets(e.gateway), "192.0.2.1");
    EXPECT_EQ(FormatOctets(e.dns1), "192.0.2.53");
    // Inside quotes a comma is plain text and a doubled quote stands for one, so the field becomes
    // Gate, "north".
    EXPECT_EQ(e.label, u"Gate, \"north\"");
    // Both characters of the quoted line break survive; it is not reduced to a single line feed.
    EXPECT_EQ(e.location, u"Hall\r\nfloor 2");
    EXPECT_EQ(e.model, u"HN-1608");
}

// Three rows cover the cases: a kept device with an address, a kept device without one, and a DHCP
// device. Only the first has an address that a later check can compare.
TEST(PlanFile, AnEmptyModePlansNoChangeButKeepsWhatTheCheckExpects) {
    const std::string text = "mac,mode,ip,model\n"
                             "02:00:5e:10:00:01,,192.0.2.31,HN-1608\n"
                             "02:00:5e:10:00:02,,,\n"
                             "02:00:5e:10:00:03,dhcp,,\n";
    std::vector<BATCH_ENTRY> plan;
    std::string error;
    ASSERT_TRUE(ParsePlanCsv(text, plan, error)) << error;
    ASSERT_EQ(plan.size(), 3u);
    EXPECT_TRUE(plan[0].keep);
    EXPECT_TRUE(plan[0].HasPlannedIp());
    EXPECT_EQ(FormatOctets(plan[0].ip), "192.0.2.31");
    EXPECT_TRUE(plan[1].keep);
    EXPECT_FALSE(plan[1].HasPlannedIp());
    EXPECT_FALSE(plan[2].HasPlannedIp());
    // Kept entries drop out here, so of the three rows just the DHCP one remains as work to do.
    const auto changes = PlannedChanges(plan);
    ASSERT_EQ(changes.size(), 1u);
    EXPECT_EQ(changes[0].mac, u"02:00:5e:10:00:03");
    // A kept entry is never a rule's target nor an address another entry must avoid.
    plan.push_back(
        ReadOne("mac,mode,ip,mask,gateway\n02:00:5e:10:00:04,static,192.0.2.31,255.255.255.0,192.0.2.1\n"));
    EXPECT_EQ(CheckPlan(plan, {}), std::vector<ApplyCheck>(4, ApplyCheck::Ok));
}

// The export guards texts that a spreadsheet would run as formulas with an apostrophe; the plan reads
// them without it, and only then.
TEST(PlanFile, TheExportsFormulaGuardIsDropped) {
    // Each field is raw CSV text and each label is what must come out. The apostrophe goes only
    // when it is the first character and the next one is =, +, -, @, a tab or a carriage return.
    // So 'x, a lone apostrophe and ''=1 stay as they are; in the last, the second character is
    // another apostrophe. The quoted rows show that the test is made on the text after its CSV
    // quotes are removed.
    const struct {
        const char* field;
        const char16_t* label;
    } cases[] = {{"'=1+2", u"=1+2"},     {"'+1", u"+1"},       {"'-1", u"-1"},   {"'@SUM", u"@SUM"},
                 {"'\tx", u"\tx"},       {"\"'\rx\"", u"\rx"}, {"'x", u"'x"},    {"''=1", u"''=1"},
                 {"\"'=a,b\"", u"=a,b"}, {"'", u"'"},          {"x'=1", u"x'=1"}};
    for (const auto& c : cases) {
        // Names the field in any failure, including one raised inside ReadOne, which would not say
        // which row it was parsing.
        SCOPED_TRACE(c.field);
        EXPECT_EQ(ReadOne(std::string("mac,label\n02:00:5e:10:00:01,") + c.field + "\n").label, c.label);
    }
}

// Feeds the exporter's output straight to the plan parser. The name holds a comma, so wrong
// quoting would shift every later column, and the model starts with a minus, so it passes through
// the formula guard in both directions.
TEST(PlanFile, AnExportedListOpensAsAPlanExpectingTheSameDevices) {
    EXPORT_ROW row;
    row.no = 1;
    row.name = "Gate, north";
    row.ip = "192.0.2.31";
    row.mac = "02:00:5e:10:00:01";
    row.model = "-HN-1608";
    row.brand = "Halvorn NVR";
    row.port = 80;
    row.tag = "1001";
    row.adapter = "eth0";
    row.firstSeenMs = 1'765'000'000'000;
    const BATCH_ENTRY e = ReadOne(WriteCsv({row}));
    // The export gives no mode, so opening a list as a plan changes nothing by itself. Its
    // addresses and models serve only as expectations.
    EXPECT_TRUE(e.keep);
    EXPECT_TRUE(e.HasPlannedIp());
    EXPECT_EQ(FormatOctets(e.ip), "192.0.2.31");
    EXPECT_EQ(e.model, u"-HN-1608");
    // The exported name is accepted as a column but does not turn into a label to be written.
    EXPECT_TRUE(e.label.empty());
}

// The text is already in the writer's own form, so it must come back byte for byte: fixed column
// order, colons in MACs, a line feed after the last row. Quotes appear only for a comma, a quote
// or outer spaces, as in " Hall ". A guarded text such as '=Hall gets the apostrophe without
// quotes.
TEST(PlanFile, FormatReadsBackTheSamePlan) {
    const std::string text = "mac,mode,ip,mask,gateway,dns1,dns2,label,location,model\n"
                             "02:00:5e:10:00:01,static,192.0.2.31,255.255.255.0,192.0.2.1,192.0.2.53,,"
                             "\"Gate, north\",'=Hall,HN-1608\n"
                             "02:00:5e:10:00:02,dhcp,,,,,,,,\n"
                             "02:00:5e:10:00:03,,192.0.2.33,,,,,\"Say \"\"hi\"\"\",\" Hall \",'\tHN\n";
    std::vector<BATCH_ENTRY> plan;
    std::string error;
    ASSERT_TRUE(ParsePlanCsv(text, plan, error)) << error;
    EXPECT_EQ(FormatPlanCsv(plan), text);
}

TEST(AddressRange, BothEndsStrictAndInOrder) {
    Octets first{}, last{};
    // A range of one address is valid, as both ends belong to it.
    EXPECT_TRUE(ParseAddressRange("192.0.2.30-192.0.2.30", first, last));
    EXPECT_TRUE(ParseAddressRange("192.0.2.250-192.0.3.5", first, last));
    EXPECT_EQ(FormatOctets(last), "192.0.3.5");
    // Refused forms: a reversed range, a single address without a hyphen, an empty end, and an end
    // with three octets.
    EXPECT_FALSE(ParseAddressRange("192.0.2.31-192.0.2.30", first, last));
    EXPECT_FALSE(ParseAddressRange("192.0.2.30", first, last));
    EXPECT_FALSE(ParseAddressRange("192.0.2.30-", first, last));
    EXPECT_FALSE(ParseAddressRange("192.0.2.30-192.0.2", first, last));
}

// Turns the planned addresses into text in plan order, so that a failed comparison prints readable
// addresses.
std::vector<std::string> Ips(const std::vector<BATCH_ENTRY>& plan) {
    std::vector<std::string> ips;
    for (const auto& e : plan)
        ips.push_back(FormatOctets(e.ip));
    return ips;
}

// The range .30 to .36 holds seven addresses and two are used, which leaves exactly five for five
// devices. The last device therefore gets the last address of the range.
TEST(AddressRange, SkipsUsedAddressesInOrderOfTheDevices) {
    ADDRESS_RANGE range;
    ParseAddressRange("192.0.2.30-192.0.2.36", range.first, range.last);
    range.mask = {255, 255, 255, 0};
    range.gateway = {192, 0, 2, 1};
    // The names are out of order on purpose: ExpandRange hands out addresses in the order it is
    // given and does not sort. Callers that want ascending MACs must sort first.
    const std::vector<std::u16string> macs = {u"b", u"a", u"c", u"d", u"e"};
    // One address used by a device of the pass, one by this computer.
    const std::vector<Octets> used = {{192, 0, 2, 31}, {192, 0, 2, 33}};
    std::vector<BATCH_ENTRY> plan;
    std::string error;
    ASSERT_TRUE(ExpandRange(range, macs, used, plan, error)) << error;
    EXPECT_EQ(Ips(plan), (std::vector<std::string>{"192.0.2.30", "192.0.2.32", "192.0.2.34", "192.0.2.35",
                                                   "192.0.2.36"}));
    EXPECT_EQ(plan[0].mac, u"b");
    // Mask and gateway belong to the range, so each entry gets them; the last entry is checked
    // here.
    EXPECT_EQ(FormatOctets(plan[4].gateway), "192.0.2.1");

    // One address fewer: six in the range minus two used leaves four for five devices. The whole
    // range is refused, with both counts in the message, rather than planning the first four.
    ParseAddressRange("192.0.2.30-192.0.2.35", range.first, range.last);
    EXPECT_FALSE(ExpandRange(range, macs, used, plan, error));
    EXPECT_EQ(error, "the range 192.0.2.30-192.0.2.35 has free addresses for 4 of the 5 devices");
}

TEST(AddressRange, AllAndForeignTakeAscendingMacs) {
    // Sorted as plain text, the spelling with hyphens would come first, because a hyphen sorts
    // before a colon. The expected order puts it between 01 and 0b, so the MAC values are
    // compared, and each string keeps its own spelling.
    std::vector<std::u16string> macs = {u"02:00:5e:10:00:0b", u"02-00-5E-10-00-0A", u"02:00:5e:10:00:01"};
    SortByMac(macs);
    EXPECT_EQ(macs, (std::vector<std::u16string>{u"02:00:5e:10:00:01", u"02-00-5E-10-00-0A",
                                                 u"02:00:5e:10:00:0b"}));
}

BATCH_ENTRY Static(std::u16string mac, Octets ip, Octets mask = {255, 255, 255, 0}) {
    BATCH_ENTRY e;
    e.mac = std::move(mac);
    e.ip = ip;
    e.mask = mask;
    e.gateway = {ip[0], ip[1], ip[2], 1};
    return e;
}

TEST(PlanRules, EachStaticEntryPassesRulesAToDAgainstPassAndPlan) {
    BATCH_ENTRY wrongGateway = Static(u"aa:00:00:00:00:06", {192, 0, 2, 40});
    wrongGateway.gateway = {192, 0, 3, 1};
    BATCH_ENTRY dhcp;
    dhcp.mac = u"aa:00:00:00:00:07";
    dhcp.dhcp = true;
    // Results are matched by position, so an entry added here needs its value at the same place in
    // the expected list. The address ending in 255 is the broadcast address of its /24 network.
    const std::vector<BATCH_ENTRY> plan = {
        Static(u"aa:00:00:00:00:01", {192, 0, 2, 10}), // the device's own current address: fine
        Static(u"aa:00:00:00:00:02", {192, 0, 2, 11}), // another device of the pass is there
        Static(u"aa:00:00:00:00:03", {192, 0, 2, 20}), // given twice in the plan: both refused
        Static(u"aa:00:00:00:00:04", {192, 0, 2, 20}),
        Static(u"aa:00:00:00:00:05", {192, 0, 2, 255}),
        wrongGateway,
        dhcp,
        Static(u"aa:00:00:00:00:08", {192, 0, 2, 41}, {255, 255, 0, 0}),
    };
    const std::vector<LISTED_DEVICE> pass = {{u"192.0.2.10", u"AA-00-00-00-00-01"},
                                             {u"192.0.2.11", u"aa:00:00:00:00:09"}};
    EXPECT_EQ(CheckPlan(plan, pass),
              (std::vector<ApplyCheck>{ApplyCheck::Ok, ApplyCheck::IpUsed, ApplyCheck::IpUsed,
                                       ApplyCheck::IpUsed, ApplyCheck::InvalidIp, ApplyCheck::InvalidGateway,
                                       ApplyCheck::Ok, ApplyCheck::InvalidMask}));
}

TEST(BatchPrepare, SharedAddressesGoByMulticastAndMissingDevicesAreNamed) {
    const std::vector<DEVICE_RECORD> pass = {
        sim_device::ReplyRecord("NVR 1", "192.0.2.10", "aa:00:00:00:00:01"),
        sim_device::ReplyRecord("NVR 2", "192.168.1.100", "aa:00:00:00:00:02"),
        sim_device::ReplyRecord("NVR 3", "192.168.1.100", "aa:00:00:00:00:03"),
        sim_device::ReplyRecord("NVR 4", "198.51.100.20", "aa:00:00:00:00:04")};
    const std::vector<BATCH_ENTRY> plan = {
        Static(u"aa:00:00:00:00:01", {192, 0, 2, 30}), Static(u"aa:00:00:00:00:02", {192, 0, 2, 31}),
        Static(u"aa:00:00:00:00:03", {192, 0, 2, 32}), Static(u"aa:00:00:00:00:04", {192, 0, 2, 33}),
        Static(u"aa:00:00:00:00:05", {192, 0, 2, 34}), Static(u"aa:00:00:00:00:04", {192, 0, 2, 10})};
    // Stands in for the subnet test: true for addresses that start with 192.0.2., where rfind with
    // position 0 looks at the start only.
    const auto here = [](const DEVICE_RECORD& d) { return d.strIp.rfind(u"192.0.2.", 0) == 0; };
    // Returns one device per plan entry in plan order, which the checks below rely on when they
    // index it.
    const auto devices = CBatchRun::Prepare(plan, pass, here);
    ASSERT_EQ(devices.size(), 6u);
    EXPECT_TRUE(devices[0].web);
    EXPECT_FALSE(devices[0].shared);
    EXPECT_TRUE(devices[1].shared);
    EXPECT_FALSE(devices[1].web);
    EXPECT_TRUE(devices[2].shared);
    EXPECT_FALSE(devices[3].shared);
    // This address is its own, but it lies outside the local subnet, which is enough to rule out
    // the web path.
    EXPECT_FALSE(devices[3].web);
    EXPECT_EQ(devices[3].oldIp, u"198.51.100.20");
    EXPECT_FALSE(devices[4].found);
    EXPECT_EQ(devices[4].state, BatchState::NoAnswer);
    EXPECT_EQ(devices[5].state, BatchState::Refused);
    EXPECT_EQ(devices[5].check, ApplyCheck::IpUsed);
    EXPECT_EQ(devices[0].state, BatchState::Pending);
}

// Abort from another thread while devices wait for a login that never comes: the run ends without
// waiting out the listening period, every device in one final state, and no confirming pass.
TEST(BatchRun, AbortEndsTheRunningDevicesAndSkipsTheConfirmingPass) {
    // Two devices at one address go by multicast only, one at a time: nothing reaches a network.
    const std::vector<DEVICE_RECORD> pass = {
        sim_device::ReplyRecord("NVR 1", "198.51.100.50", "aa:00:00:00:00:01"),
        sim_device::ReplyRecord("NVR 2", "198.51.100.50", "aa:00:00:00:00:02")};
    const std::vector<BATCH_ENTRY> plan = {Static(u"aa:00:00:00:00:01", {192, 0, 2, 30}),
                                           Static(u"aa:00:00:00:00:02", {192, 0, 2, 31})};
    // Guards the command list, which the run's thread fills while this thread polls it. The
    // objects captured by reference are declared before the run, so they outlive it.
    std::mutex lock;
    std::list<std::shared_ptr<CFakeCommand>> commands; // logins that never answer
    std::atomic<int> confirmPasses{0};
    CBatchRun::SETUP setup;
    setup.user = u"admin";
    setup.password = u"pass";
    setup.makeAuthCommand = [&]() -> std::shared_ptr<IDeviceCommand> {
        std::lock_guard guard(lock);
        // The list keeps a second owner of each command, so the count stays readable after the run
        // has let go of its own pointer.
        return commands.emplace_back(std::make_shared<CFakeCommand>());
    };
    setup.readAdapters = [] { return std::vector<RAW_ADAPTER>{}; };
    // No device counts as local, so neither can take the web path.
    setup.sameSubnet = [](const DEVICE_RECORD&) { return false; };
    setup.confirmPass = [&] {
        ++confirmPasses;
        return std::vector<LISTED_DEVICE>{};
    };
    CBatchRun run(setup, CBatchRun::Prepare(plan, pass, setup.sameSubnet));
    // Set only after Run has returned, so this thread can wait with a time limit, which join does
    // not offer.
    std::atomic<bool> ended{false};
    std::thread worker([&] {
        run.Run();
        ended = true;
    });
    // Once the first login is under way.
    for (int i = 0; i < 500; ++i) {
        {
            // The inner block releases the lock before the sleep; held through it, the lock would
            // keep the run from adding its command.
            std::lock_guard guard(lock);
            if (!commands.empty())
                break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    run.Abort();
    // Well within the 30-second listening period that Cancel alone would wait out.
    for (int i = 0; i < 1000 && !ended; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    // EXPECT rather than ASSERT: returning here would destroy a thread that was not joined, which
    // terminates the whole test program.
    EXPECT_TRUE(ended) << "the run still waits for a login after Abort";
    worker.join();
    EXPECT_EQ(confirmPasses, 0);
    ASSERT_EQ(run.Devices().size(), 2u);
    // The first device had its login under way and ends without an answer. The second was still
    // waiting its turn, so it is cancelled.
    EXPECT_EQ(run.Devices()[0].state, BatchState::NoAnswer);
    EXPECT_EQ(run.Devices()[1].state, BatchState::Cancelled);
    std::lock_guard guard(lock);
    EXPECT_EQ(commands.size(), 1u) << "the second device never started";
}

} // namespace

// A multicast command reaches every device that holds its tag: a batch refuses the devices it cannot
// tell apart before it sends anything, and a MAC that several devices answered with whatever the path.
TEST(BatchPrepare, RefusesWhatAMulticastCommandCannotTellApart) {
    std::vector<DEVICE_RECORD> pass = {sim_device::ReplyRecord("Near", "192.0.2.10", "aa:00:00:00:00:01"),
                                       sim_device::ReplyRecord("Far", "198.51.100.20", "aa:00:00:00:00:02"),
                                       sim_device::ReplyRecord("Twin", "192.0.2.12", "aa:00:00:00:00:03")};
    // Gathers every answer of the round, including those that the device list does not show, so
    // that Prepare can see who else a command would reach.
    CPassAnswers collected;
    // By reference, so the records in the pass get the adapter too, not just the collected copies.
    for (DEVICE_RECORD& record : pass) {
        record.strArrivalAdapter = u"eth0";
        collected.Add(record); // one tag for all three
    }
    // This answer goes only into the collection. The pass still lists one device with that MAC, so
    // the duplicate can be found only through the fourth argument of Prepare.
    DEVICE_RECORD twin = sim_device::ReplyRecord("Twin", "192.0.2.13", "aa:00:00:00:00:03");
    twin.strArrivalAdapter = u"eth0";
    collected.Add(twin); // the same MAC from another address in the same round
    const std::vector<BATCH_ENTRY> plan = {Static(u"aa:00:00:00:00:01", {192, 0, 2, 30}),
                                           Static(u"aa:00:00:00:00:02", {192, 0, 2, 31}),
                                           Static(u"aa:00:00:00:00:03", {192, 0, 2, 32})};
    const auto here = [](const DEVICE_RECORD& d) { return d.strIp.rfind(u"192.0.2.", 0) == 0; };
    const auto devices = CBatchRun::Prepare(plan, pass, here, collected.All());
    ASSERT_EQ(devices.size(), 3u);
    EXPECT_EQ(devices[0].state, BatchState::Pending) << "the web path names the device by its address";
    EXPECT_TRUE(devices[0].web);
    EXPECT_EQ(devices[1].state, BatchState::Refused);
    EXPECT_EQ(devices[1].check, ApplyCheck::MulticastRefused);
    // The reason names the other device with the same tag by MAC and address, so the user can see
    // which device stands in the way.
    EXPECT_NE(devices[1].detail.find("aa:00:00:00:00:01 at 192.0.2.10"), std::string::npos)
        << devices[1].detail;
    EXPECT_EQ(devices[2].state, BatchState::Refused) << "a duplicate MAC, even on the web path";
    EXPECT_NE(devices[2].detail.find("192.0.2.13"), std::string::npos) << devices[2].detail;
}
