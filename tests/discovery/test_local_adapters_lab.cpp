// The Linux adapter source against a host namespace whose two adapters the test configured itself.
#include "discovery/local_adapters.h"
#include "lab/LabFixture.h"

#include <gtest/gtest.h>

namespace {

class AdapterLab : public LabFixture {
protected:
    Lab::Options LabOptions() const override { return {.twoHostAdapters = true}; }

    // A failed ASSERT leaves this helper alone, not the calling test, which is marked failed but
    // runs on. Later mismatches may therefore stem from the first command that failed.
    void Configure(const std::vector<std::string>& command) {
        const Lab::Result r = lab().Run("host", command);
        ASSERT_EQ(r.exitCode, 0) << r.err;
    }

    LocalAdapterList Enumerate() {
        LocalAdapterList list;
        LOCAL_ADAPTER work;
        // This is an EXPECT because GoogleTest's ASSERT macros cannot be used in a function that
        // returns a value.
        EXPECT_TRUE(lab().EnterNamespace("host"));
        EnumerateLocalAdapters(list, work);
        lab().LeaveNamespace();
        return list;
    }
};

TEST_F(AdapterLab, ListsBothAdaptersAsConfigured) {
    // eth0: static, a second address after the first, the default route. eth1: a /25 with a lease
    // lifetime (as a DHCP client sets it) and no gateway.
    Configure({"ip", "addr", "add", "192.0.2.2/24", "dev", "eth0"});
    Configure({"ip", "route", "add", "default", "via", "192.0.2.254", "dev", "eth0"});
    // Removes the address the lab gave eth1, so that the /25 added next is its only one.
    Configure({"ip", "addr", "flush", "dev", "eth1"});
    Configure({"ip", "addr", "add", "198.51.100.1/25", "dev", "eth1", "valid_lft", "3600", "preferred_lft",
               "3600"});

    const LocalAdapterList list = Enumerate();
    ASSERT_EQ(list.size(), 2u);
    EXPECT_EQ(list[0].Address(), "192.0.2.1");
    EXPECT_EQ(list[0].SubnetMask(), "255.255.255.0");
    EXPECT_EQ(list[0].Gateway(), "192.0.2.254");
    EXPECT_EQ(list[0].nDhcpEnabled, 0);
    EXPECT_EQ(list[1].Address(), "198.51.100.1");
    // A /25 prefix has 25 one bits, which makes the last octet 128.
    EXPECT_EQ(list[1].SubnetMask(), "255.255.255.128");
    EXPECT_EQ(list[1].Gateway(), "198.51.100.1");
    EXPECT_EQ(list[1].nDhcpEnabled, 1);

    Octets octets{0, 0, 0, 0};
    // Enumerate() has left the namespace again, so it is entered anew for the second query.
    ASSERT_TRUE(lab().EnterNamespace("host"));
    GetLocalAddressOctets(octets);
    lab().LeaveNamespace();
    EXPECT_EQ(octets, (Octets{198, 51, 100, 1}));
}

TEST_F(AdapterLab, LowestMetricDefaultRouteIsTheGateway) {
    Configure({"ip", "route", "add", "default", "via", "198.51.100.254", "dev", "eth1", "metric", "200"});
    // The better route is added second, so the order of adding and the metric disagree: 100 has to
    // win over 200.
    Configure({"ip", "route", "add", "default", "via", "198.51.100.253", "dev", "eth1", "metric", "100"});
    const LocalAdapterList list = Enumerate();
    ASSERT_EQ(list.size(), 2u);
    EXPECT_EQ(list[0].Gateway(), "192.0.2.1");
    EXPECT_EQ(list[1].Gateway(), "198.51.100.253");
}

TEST_F(AdapterLab, DownOrAddresslessAdapterIsNotListed) {
    // Taking the link down leaves its IPv4 address configured, so this step tests the link state
    // alone. The same address is listed again below once the link is up.
    Configure({"ip", "link", "set", "eth1", "down"});
    LocalAdapterList list = Enumerate();
    ASSERT_EQ(list.size(), 1u);
    EXPECT_EQ(list[0].Address(), "192.0.2.1");

    Configure({"ip", "link", "set", "eth1", "up"});
    Configure({"ip", "addr", "flush", "dev", "eth0"});
    list = Enumerate();
    ASSERT_EQ(list.size(), 1u);
    EXPECT_EQ(list[0].Address(), "198.51.100.1");
}

} // namespace
