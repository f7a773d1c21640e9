// The report's sections from a pass, with and without a plan, and the journal's changes kept for
// this site only.
#include "app/site_report.h"
#include "base/text.h"
#include "support/sim_device.h"

#include <gtest/gtest.h>
#include <list>

namespace {

// A pass whose devices keep their records where the report can point at them.
struct Pass {
    // A list and not a vector, because pass.records holds the address of each element: a list
    // leaves its elements in place as it grows, while a growing vector would move them and leave
    // the earlier pointers dangling.
    std::list<DEVICE_RECORD> records;
    REPORT_PASS pass;

    // Appends to rows and records in step, so the same index names the same device in both. The
    // record is stored first, because the model text is read back from it and its new size gives
    // numbers that start at 1.
    void Add(const std::string& ip, const std::string& mac) {
        records.push_back(sim_device::ReplyRecord("NVR " + ip, ip, mac));
        EXPORT_ROW row;
        row.no = static_cast<int>(records.size());
        row.name = "NVR " + ip;
        row.ip = ip;
        row.mac = mac;
        row.model = Utf16ToUtf8(records.back().GetModel());
        pass.rows.push_back(row);
        pass.records.push_back(&records.back());
    }
};

std::vector<BATCH_ENTRY> Plan(const std::string& body) {
    std::vector<BATCH_ENTRY> plan;
    std::string error;
    EXPECT_TRUE(ParsePlanCsv("mac,mode,ip,label,location,model\n" + body, plan, error)) << error;
    return plan;
}

// Joins each device's MAC and state with a space, in report order. Without a plan the state is
// empty, so the space stays at the end, as in "02:00:5e:00:00:03 ".
std::vector<std::string> Macs(const SITE_REPORT& report) {
    std::vector<std::string> macs;
    for (const REPORT_DEVICE& device : report.devices)
        macs.push_back(device.seen.mac + " " + device.state);
    return macs;
}

TEST(SiteReport, WithoutAPlanEveryDeviceByAddressAndNoStates) {
    Pass pass;
    pass.Add("192.0.2.20", "02:00:5e:00:00:01");
    pass.Add("198.51.100.7", "02:00:5e:00:00:02");
    pass.Add("192.0.2.3", "02:00:5e:00:00:03");
    SITE_REPORT report;
    AddPass(report, pass.pass, nullptr);
    EXPECT_FALSE(report.planned);
    EXPECT_EQ(Macs(report),
              (std::vector<std::string>{"02:00:5e:00:00:03 ", "02:00:5e:00:00:01 ", "02:00:5e:00:00:02 "}));
    EXPECT_EQ(report.devices[0].seen.name, "NVR 192.0.2.3");
    EXPECT_TRUE(report.missing.empty());
    EXPECT_TRUE(report.unexpected.empty());
    EXPECT_EQ(report.counts, (std::array<size_t, 6>{}));
}

TEST(SiteReport, WithAPlanEntriesInPlanOrderThenTheUnexpected) {
    Pass pass;
    pass.Add("192.0.2.30", "02:00:5e:00:00:0a"); // not planned
    pass.Add("198.51.100.5", "02:00:5e:00:00:01");
    pass.Add("192.0.2.11", "02:00:5e:00:00:02");
    pass.Add("192.0.2.12", "02:00:5e:00:00:0b"); // not planned, lower address
    // The first MAC is written with hyphens and capitals and must still match the device that
    // answered with colons; the report then shows the device's spelling.
    const auto plan = Plan("02-00-5E-00-00-02,,192.0.2.11,Gate,Hall,\n"
                           "02:00:5e:00:00:01,,192.0.2.21,Yard,North fence,\n"
                           "02:00:5e:00:00:09,,192.0.2.29,Loading bay,Dock B,HN-0804\n");
    SITE_REPORT report;
    AddPass(report, pass.pass, &plan);
    EXPECT_TRUE(report.planned);
    EXPECT_EQ(Macs(report),
              (std::vector<std::string>{"02:00:5e:00:00:02 ok", "02:00:5e:00:00:01 moved",
                                        "02:00:5e:00:00:0b unexpected", "02:00:5e:00:00:0a unexpected"}));
    EXPECT_EQ(report.devices[0].label, "Gate");
    EXPECT_EQ(report.devices[0].location, "Hall");
    EXPECT_EQ(report.devices[1].plannedIp, "192.0.2.21");
    EXPECT_EQ(report.devices[1].seen.ip, "198.51.100.5");
    EXPECT_EQ(report.devices[2].label, "");
    ASSERT_EQ(report.missing.size(), 1u);
    EXPECT_EQ(report.missing[0].mac, "02:00:5e:00:00:09");
    EXPECT_EQ(report.missing[0].label, "Loading bay");
    EXPECT_EQ(report.missing[0].location, "Dock B");
    EXPECT_EQ(report.missing[0].plannedIp, "192.0.2.29");
    EXPECT_EQ(report.missing[0].plannedModel, "HN-0804");
    // Added as 0a, then 0b, but listed by address: .12 comes before .30.
    EXPECT_EQ(report.unexpected, (std::vector<std::string>{"02:00:5e:00:00:0b", "02:00:5e:00:00:0a"}));
    // In order ok, moved, model, conflict, missing, unexpected. The sum of 5 is the four devices
    // seen plus the one planned entry without a device.
    EXPECT_EQ(report.counts, (std::array<size_t, 6>{1, 1, 0, 0, 1, 2}));
}

TEST(SiteReport, ChangesOfThisSiteOnly) {
    Pass pass;
    pass.Add("192.0.2.11", "02:00:5e:00:00:02");
    const auto plan = Plan("02:00:5e:00:00:09,,192.0.2.29,Loading bay,,\n");
    std::vector<REPORT_CHANGE> changes(4);
    changes[0].mac = "02-00-5E-00-00-02"; // a device of the pass, written another way
    changes[1].mac = "02:00:5e:77:00:01"; // another customer's
    changes[2].mac = "02:00:5e:00:00:09"; // planned, not seen now
    changes[3].mac = "02:00:5e:00:00:02";
    for (size_t i = 0; i < changes.size(); ++i)
        changes[i].id = std::to_string(i);

    SITE_REPORT planned;
    AddPass(planned, pass.pass, &plan);
    // Must follow AddPass: the pass is not an argument here, so its devices can be known only from
    // the report.
    AddChanges(planned, changes, &plan);
    std::vector<std::string> ids;
    for (const REPORT_CHANGE& change : planned.changes)
        ids.push_back(change.id);
    EXPECT_EQ(ids, (std::vector<std::string>{"0", "2", "3"}));

    SITE_REPORT bare;
    AddPass(bare, pass.pass, nullptr);
    AddChanges(bare, changes, nullptr);
    // Without the plan nothing ties change 2 to this site, so only 0 and 3 stay.
    ASSERT_EQ(bare.changes.size(), 2u);
    EXPECT_EQ(bare.changes[1].id, "3");
    // A second call replaces the earlier changes instead of appending to them.
    AddChanges(bare, {}, nullptr);
    EXPECT_TRUE(bare.changes.empty());
}

} // namespace
