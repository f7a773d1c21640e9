// tovanix-cli check end to end on the lab LAN: a plan with one device in each state over the device
// lab ("near" and "other" in the host's subnet, "far" in a foreign one) and a machine whose two
// devices share the address 198.51.100.50.
#include "lab/DeviceLab.h"

#include <fstream>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>
#include <sstream>

namespace {

constexpr char kShared1[] = "02:00:5e:20:00:01";
constexpr char kShared2[] = "02:00:5e:20:00:02";
constexpr char kMissingMac[] = "02:00:5e:99:99:99";

class CheckLab : public DeviceLab {
protected:
    void SetUp() override {
        DeviceLab::SetUp();
        if (IsSkipped() || HasFatalFailure())
            return;
        StartMachine("shared", "198.51.100.50/24",
                     Section("Shared 1", kShared1, "2001") + Section("Shared 2", kShared2, "2002"));
    }

    std::string WritePlan(const std::string& text) {
        const auto path = m_dir / "site.csv";
        std::ofstream(path) << text;
        return path.string();
    }

    Lab::Result Check(std::vector<std::string> args) {
        args.insert(args.begin(), {Lab::BinDir() + "/tovanix-cli", "check", "--seconds", "2"});
        return lab().Run("host", args);
    }
};

} // namespace

TEST_F(CheckLab, AFaultyPlanStopsBeforeTheSearchThenEachPlannedDeviceGetsItsState) {
    // A faulty plan is a usage error naming the fault, before anything is sent.
    const struct {
        const char* text;
        const char* named;
    } cases[] = {{"mac,ip,colour\n", "line 1: unknown column: colour"},
                 {"ip,label\n", "line 1: the header names no mac column"},
                 // The file's own text reaches the terminal without its escape sequence.
                 {"mac,\x1b[2J\n", "line 1: unknown column: ?[2J"},
                 {"mac,label\n02:00:5e:10:00:01,\n02-00-5E-10-00-01,\n",
                  "line 3: mac: 02-00-5E-10-00-01 is planned twice"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.named);
        const auto r = Check({"--plan", WritePlan(c.text)});
        EXPECT_EQ(r.exitCode, 64);
        EXPECT_NE(r.err.find(c.named), std::string::npos) << r.err;
        EXPECT_EQ(r.out, "");
    }
    EXPECT_EQ(Check({"--json"}).exitCode, 64) << "--plan is required";
    EXPECT_EQ(CountRequests(RequestLog("near"), "6e00"), 0) << "a faulty plan stops before the search";

    // Columns in an order of their own; "other" planned elsewhere, "far" with another model (the
    // address it shows is the planned one), the MAC of "near" written otherwise.
    const std::string plan = WritePlan("label,location,mac,ip,model,mode\n"
                                       "Near,Hall,02-00-5E-10-00-01,192.0.2.10,hn-1608,\n"
                                       "Other,\"Car park, north\"," +
                                       std::string(kOtherMac) +
                                       ",192.0.2.40,,\n"
                                       "Far,Roof," +
                                       std::string(kFarMac) +
                                       ",198.51.100.20,ZT-3216,\n"
                                       "Shared,Store," +
                                       std::string(kShared1) +
                                       ",,,\n"
                                       "Gone,Gate," +
                                       std::string(kMissingMac) + ",192.0.2.50,,\n");
    const auto r = Check({"--plan", plan, "--json"});
    EXPECT_EQ(r.exitCode, 2) << r.err;
    const auto json = nlohmann::json::parse(r.out, nullptr, false);
    ASSERT_TRUE(json.is_object()) << r.out << r.err;
    const auto& devices = json["devices"];
    ASSERT_EQ(devices.size(), 6u) << r.out;
    // state, mac, label, location, planned_ip, seen_ip, name, planned_model, seen_model, brand
    const std::vector<std::vector<std::string>> expected = {
        {"ok", kNearMac, "Near", "Hall", "192.0.2.10", "192.0.2.10", "Near NVR", "hn-1608", "HN-1608",
         "Halvorn NVR"},
        {"moved", kOtherMac, "Other", "Car park, north", "192.0.2.40", "192.0.2.12", "Other NVR", "",
         "HN-1608", "Halvorn NVR"},
        {"model", kFarMac, "Far", "Roof", "198.51.100.20", "198.51.100.20", "Far NVR", "ZT-3216", "HN-1608",
         "Halvorn NVR"},
        {"conflict", kShared1, "Shared", "Store", "", "198.51.100.50", "Shared 1", "", "HN-1608",
         "Halvorn NVR"},
        {"missing", kMissingMac, "Gone", "Gate", "192.0.2.50", "", "", "", "", ""},
        {"unexpected", kShared2, "", "", "", "198.51.100.50", "Shared 2", "", "HN-1608", "Halvorn NVR"},
    };
    const char* keys[] = {"state",   "mac",  "label",         "location",   "planned_ip",
                          "seen_ip", "name", "planned_model", "seen_model", "brand"};
    for (size_t i = 0; i < expected.size(); ++i) {
        SCOPED_TRACE(expected[i][0]);
        ASSERT_EQ(devices[i].size(), std::size(keys)) << devices[i].dump();
        for (size_t k = 0; k < std::size(keys); ++k)
            EXPECT_EQ(devices[i][keys[k]], expected[i][k]) << keys[k];
    }
    EXPECT_EQ(json["counts"], nlohmann::json::parse(R"({"ok": 1, "moved": 1, "model": 1, "conflict": 1,
                                                        "missing": 1, "unexpected": 1})"));

    // The same rows as tab-separated lines: state, MAC, label, planned and seen address, name, model.
    const auto text = Check({"--plan", plan});
    EXPECT_EQ(text.exitCode, 2) << text.err;
    std::istringstream lines(text.out);
    std::string line;
    ASSERT_TRUE(std::getline(lines, line)) << text.out;
    EXPECT_EQ(line, std::string("ok\t") + kNearMac + "\tNear\t192.0.2.10\t192.0.2.10\tNear NVR\tHN-1608");
    for (int i = 0; i < 4; ++i)
        std::getline(lines, line);
    EXPECT_EQ(line, std::string("missing\t") + kMissingMac + "\tGone\t192.0.2.50\t\t\t");
    EXPECT_NE(text.err.find("ok 1, moved 1, model 1, conflict 1, missing 1, unexpected 1"), std::string::npos)
        << text.err;

    // The check only searches: no login and no change reached a device.
    EXPECT_GT(CountRequests(RequestLog("near"), "6e00"), 0);
    for (const char* ns : {"near", "other", "far", "shared"}) {
        SCOPED_TRACE(ns);
        EXPECT_EQ(CountRequests(RequestLog(ns), "7100"), 0);
        EXPECT_EQ(CountRequests(RequestLog(ns), "7500"), 0);
    }
}
