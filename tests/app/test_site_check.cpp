// The site check: one plan, one pass, and the state each entry gets by the order of precedence, with
// the devices no entry plans listed after them by their addresses' numbers.
#include "app/site_check.h"
#include "base/text.h"
#include "support/sim_device.h"

#include <gtest/gtest.h>
#include <list>

namespace {

DEVICE_RECORD Device(const std::string& ip, const std::string& mac, const std::string& model = "HN-1608") {
    DEVICE_RECORD record = sim_device::ReplyRecord("NVR", ip, mac);
    wipcf::WriteText(record.Reply.span(), wipcf::search_reply::Model, model);
    return record;
}

std::vector<BATCH_ENTRY> Plan(const std::string& body) {
    std::vector<BATCH_ENTRY> plan;
    std::string error;
    EXPECT_TRUE(ParsePlanCsv("mac,mode,ip,mask,gateway,label,model\n" + body, plan, error)) << error;
    return plan;
}

struct Row {
    std::string state, mac, planned, seen;
    bool operator==(const Row&) const = default;
};

std::ostream& operator<<(std::ostream& out, const Row& row) {
    return out << row.state << ' ' << row.mac << ' ' << row.planned << ' ' << row.seen;
}

std::vector<Row> Rows(const SITE_CHECK& check) {
    std::vector<Row> rows;
    for (const SITE_ROW& row : check.rows)
        rows.push_back({SiteStateName(row.state), Utf16ToUtf8(SiteRowMac(row)),
                        Utf16ToUtf8(PlannedIpText(row)), Utf16ToUtf8(SeenIpText(row))});
    return rows;
}

// Each entry's name says the state it must get, and what else holds that a lower state would show.
TEST(SiteCheck, EachEntryGetsTheFirstStateThatHolds) {
    const auto plan =
        Plan("02:00:5e:00:00:01,,192.0.2.10,,,ok-expected-ip,HN-1608\n"
             "02-00-5E-00-00-02,,,,,ok-other-mac-spelling-and-model-case,hn-1608\n"
             "02:00:5e:00:00:03,dhcp,,,,ok-dhcp-anywhere,\n"
             "02:00:5e:00:00:04,static,192.0.2.40,255.255.255.0,192.0.2.1,moved-before-model,XX\n"
             "02:00:5e:00:00:05,,192.0.2.50,,,moved-expected-ip,\n"
             "02:00:5e:00:00:06,,,,,model,XX-1\n"
             "02:00:5e:00:00:07,,192.0.2.99,,,conflict-before-moved-and-model,XX\n"
             "02:00:5e:00:00:08,,192.0.2.80,,,missing,XX\n");
    // A std::list: the rows point at the devices, wherever the caller keeps them.
    const std::list<DEVICE_RECORD> devices = {
        Device("192.0.2.70", "02:00:5e:00:00:0a"),
        Device("192.0.2.10", "02:00:5e:00:00:01"),
        Device("192.0.2.20", "02:00:5e:00:00:02"),
        Device("198.51.100.30", "02:00:5e:00:00:03"),
        Device("192.0.2.41", "02:00:5e:00:00:04"),
        Device("192.0.2.51", "02:00:5e:00:00:05"),
        Device("192.0.2.60", "02:00:5e:00:00:06"),
        Device("192.0.2.70", "02:00:5e:00:00:07"),
        // No address: after every address. Then a second device with the first one's MAC, written
        // otherwise, which is not the planned one; and two that sort apart as text and as numbers.
        Device("", "02:00:5e:00:00:0b"),
        Device("192.0.2.11", "02:00:5E:00:00:01"),
        Device("198.51.100.5", "02:00:5e:00:00:0c"),
        Device("192.0.2.9", "02:00:5e:00:00:0d"),
    };
    std::vector<const DEVICE_RECORD*> pass;
    for (const auto& d : devices)
        pass.push_back(&d);

    const SITE_CHECK check = CheckSite(plan, pass);
    EXPECT_EQ(Rows(check), (std::vector<Row>{
                               {"ok", "02:00:5e:00:00:01", "192.0.2.10", "192.0.2.10"},
                               {"ok", "02:00:5e:00:00:02", "", "192.0.2.20"},
                               {"ok", "02:00:5e:00:00:03", "", "198.51.100.30"},
                               {"moved", "02:00:5e:00:00:04", "192.0.2.40", "192.0.2.41"},
                               {"moved", "02:00:5e:00:00:05", "192.0.2.50", "192.0.2.51"},
                               {"model", "02:00:5e:00:00:06", "", "192.0.2.60"},
                               {"conflict", "02:00:5e:00:00:07", "192.0.2.99", "192.0.2.70"},
                               {"missing", "02:00:5e:00:00:08", "192.0.2.80", ""},
                               {"unexpected", "02:00:5e:00:00:0d", "", "192.0.2.9"},
                               {"unexpected", "02:00:5E:00:00:01", "", "192.0.2.11"},
                               {"unexpected", "02:00:5e:00:00:0a", "", "192.0.2.70"},
                               {"unexpected", "02:00:5e:00:00:0c", "", "198.51.100.5"},
                               {"unexpected", "02:00:5e:00:00:0b", "", ""},
                           }));
    for (size_t i = 0; i < plan.size(); ++i)
        EXPECT_EQ(check.rows[i].entry, &plan[i]);
    EXPECT_EQ(check.rows.back().entry, nullptr);
    EXPECT_EQ(check.rows[7].device, nullptr);
    EXPECT_EQ(check.rows[1].device, &*std::next(devices.begin(), 2));
    const std::array<size_t, kSiteStateCount> counts = {3, 2, 1, 1, 1, 5};
    EXPECT_EQ(check.counts, counts);
    EXPECT_EQ(check.Count(SiteState::Unexpected), 5u);
    EXPECT_FALSE(check.AsPlanned());
}

TEST(SiteCheck, AsPlannedOnlyWhenEveryEntryIsOkAndNothingElseAnswered) {
    const auto plan = Plan("02:00:5e:00:00:01,,192.0.2.10,,,Gate,\n");
    const DEVICE_RECORD gate = Device("192.0.2.10", "02:00:5e:00:00:01");
    const DEVICE_RECORD other = Device("192.0.2.12", "02:00:5e:00:00:02");
    EXPECT_TRUE(CheckSite(plan, {&gate}).AsPlanned());
    EXPECT_FALSE(CheckSite(plan, {&gate, &other}).AsPlanned());
    EXPECT_FALSE(CheckSite(plan, {}).AsPlanned());
    EXPECT_TRUE(CheckSite({}, {}).AsPlanned());
}

} // namespace
