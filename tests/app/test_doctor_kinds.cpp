// The doctor's findings about adapter kinds, from adapters as the listing reads them.
#include "app/diagnosis.h"

#include <gtest/gtest.h>

namespace {

// With the defaults this is a plain wired adapter, the case that must give no finding.
RAW_ADAPTER Adapter(std::string name, std::string address, std::string kind = "", bool wireless = false) {
    RAW_ADAPTER a;
    a.name = std::move(name);
    a.address = std::move(address);
    a.linkKind = std::move(kind);
    a.wireless = wireless;
    return a;
}

} // namespace

TEST(DoctorKinds, OneFindingPerUsableAdapterOfAKindThatMatters) {
    // The expected detail "VLAN 20 on eth0" needs the number and the parent, which are set here as
    // fields of their own.
    RAW_ADAPTER vlan = Adapter("eth0.20", "192.0.2.1", "vlan");
    vlan.vlanId = 20;
    vlan.vlanParent = "eth0";
    const std::vector<RAW_ADAPTER> adapters = {
        Adapter("eth0", "192.0.2.5"),
        Adapter("wlan0", "198.51.100.7", "", true),
        Adapter("docker0", "203.0.113.1", "bridge"),
        Adapter("veth0", "", "veth"), // no address: the search does not use it
        vlan,
    };
    struct Expected {
        const char* id;
        FindingLevel level;
        const char* adapter;
        const char* detailStart;
    };
    // Five adapters give three findings, in the order of the list: eth0 is plain and veth0 has no
    // address. Only the start of each detail is compared, so the rest of the sentence may change.
    const Expected expected[] = {
        {"wifi", FindingLevel::Warn, "wlan0", "Wi-Fi: "},
        {"virtual", FindingLevel::Info, "docker0", "docker bridge (known by its name): "},
        {"vlan", FindingLevel::Info, "eth0.20", "VLAN 20 on eth0"},
    };
    const std::vector<FINDING> findings = KindFindings(adapters);
    // Fatal, because the loop uses the index of a finding to read the expected table.
    ASSERT_EQ(findings.size(), std::size(expected));
    for (size_t i = 0; i < findings.size(); ++i) {
        EXPECT_EQ(findings[i].id, expected[i].id);
        EXPECT_EQ(findings[i].level, expected[i].level) << expected[i].id;
        EXPECT_EQ(findings[i].adapter, expected[i].adapter);
        EXPECT_TRUE(findings[i].detail.starts_with(expected[i].detailStart)) << findings[i].detail;
    }
    // Index 1 is docker0, whose remedy must mention the option for choosing an adapter.
    EXPECT_NE(findings[1].remedy.find("--adapter"), std::string::npos);
    EXPECT_EQ(LevelName(FindingLevel::Info), "info");
}
