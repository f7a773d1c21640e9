// The login and settings commands of tovanix-cli end to end on the lab LAN: simulated devices in the
// host's subnet (reached over HTTP) and in a foreign subnet (reached only by multicast).
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "lab/LabFixture.h"

namespace {

constexpr char kNearMac[] = "02:00:5e:10:00:01";
constexpr char kOtherMac[] = "02:00:5e:10:00:02";
constexpr char kFarMac[] = "02:00:5e:10:00:03";

std::string ReadFile(const std::filesystem::path& path) {
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// Received datagrams of one type, counted from the simulator's request log.
int CountRequests(const std::string& log, const std::string& typeHex) {
    int count = 0;
    std::istringstream lines(log);
    for (std::string line; std::getline(lines, line);) {
        const auto at = line.find("hex=");
        // The type stands at offset 16: hex digits 32..35 of the packet.
        if (at != std::string::npos && line.size() >= at + 4 + 36 && line.substr(at + 4 + 32, 4) == typeHex)
            ++count;
    }
    return count;
}

class CliFlowsLab : public LabFixture {
protected:
    void SetUp() override {
        LabFixture::SetUp();
        if (IsSkipped() || HasFatalFailure())
            return;
        m_dir = std::filesystem::temp_directory_path() / ("tovanix-cliflows-" + lab().Name());
        std::filesystem::create_directories(m_dir);
        // Passwords travel through the environment, never through a command line.
        setenv("TOVANIX_SIM_PASS", "nvr-pass", 1);
        // No fixed address in the configuration: a device answers with its adapter's address, which
        // follows a move.
        StartDevice("near", "192.0.2.10/24", "Near NVR", kNearMac, "1001");
        StartDevice("other", "192.0.2.12/24", "Other NVR", kOtherMac, "1002");
        StartDevice("far", "198.51.100.20/24", "Far NVR", kFarMac, "1003");
    }

    void TearDown() override {
        unsetenv("TOVANIX_PASSWORD");
        LabFixture::TearDown();
        std::error_code ignored;
        std::filesystem::remove_all(m_dir, ignored);
    }

    void StartDevice(const std::string& ns, const std::string& cidr, const std::string& name,
                     const std::string& mac, const std::string& tag) {
        ASSERT_TRUE(lab().AddDevice(ns, cidr)) << lab().LastError();
        const auto config = m_dir / (ns + ".conf");
        std::ofstream(config) << "[device]\nname = " << name << "\nmac = " << mac << "\ntag = " << tag
                              << "\nbrand = Halvorn NVR\nmodel = HN-1608\nweb_port = 80\n"
                              << "user = admin\npassword_env = TOVANIX_SIM_PASS\n";
        const pid_t pid = lab().Start(ns,
                                      {Lab::BinDir() + "/tools/nvr-sim/tovanix-nvr-sim", "--config", config.string(),
                                       "--log-requests", (m_dir / (ns + ".log")).string(), "--change-address"},
                                      (m_dir / (ns + ".out")).string());
        ASSERT_GT(pid, 0);
        ASSERT_TRUE(lab().WaitForGroup(ns, "234.2.2.9")) << ReadFile(m_dir / (ns + ".out"));
        ASSERT_TRUE(lab().WaitForTcpListen(ns, 80)) << ReadFile(m_dir / (ns + ".out"));
    }

    Lab::Result Cli(std::vector<std::string> args, const char* password = "nvr-pass", int timeoutMs = 90000) {
        setenv("TOVANIX_PASSWORD", password, 1);
        args.insert(args.begin(), Lab::BinDir() + "/cli/tovanix-cli");
        return lab().Run("host", args, timeoutMs);
    }

    std::string Log(const std::string& ns) { return ReadFile(m_dir / (ns + ".log")); }

    std::filesystem::path m_dir;
};

} // namespace

TEST_F(CliFlowsLab, SameSubnetLoginGoesByWebAndWrongPasswordIsRejected) {
    const auto ok = Cli({"login", "--mac", kNearMac, "--user", "admin", "--seconds", "3"});
    EXPECT_EQ(ok.exitCode, 0) << ok.err;
    EXPECT_EQ(CountRequests(Log("near"), "7100"), 0) << "no multicast authentication for a device on HTTP";

    const auto wrong = Cli({"login", "--mac", kNearMac, "--user", "admin", "--seconds", "3"}, "wrong");
    EXPECT_EQ(wrong.exitCode, 1);
    EXPECT_NE(wrong.err.find("Invalid Username and Password"), std::string::npos) << wrong.err;

    const auto missing = Cli({"login", "--mac", "02:00:5e:ff:ff:ff", "--user", "admin", "--seconds", "2"});
    EXPECT_EQ(missing.exitCode, 2) << missing.err;
}

TEST_F(CliFlowsLab, ForeignDeviceLogsInByMulticast) {
    const auto ok = Cli({"login", "--mac", kFarMac, "--user", "admin", "--seconds", "3"});
    EXPECT_EQ(ok.exitCode, 0) << ok.err;
    EXPECT_GE(CountRequests(Log("far"), "7100"), 1) << "the answer came by multicast";

    const auto wrong = Cli({"login", "--mac", kFarMac, "--user", "admin", "--seconds", "3"}, "wrong");
    EXPECT_EQ(wrong.exitCode, 1) << wrong.err;
}

TEST_F(CliFlowsLab, ForeignDeviceMovesIntoTheHostSubnetByMulticast) {
    const auto moved = Cli({"set-network", "--mac", kFarMac, "--user", "admin", "--static", "--ip", "192.0.2.30",
                            "--seconds", "3"});
    ASSERT_EQ(moved.exitCode, 0) << moved.err;
    EXPECT_NE(moved.err.find("multicast"), std::string::npos) << moved.err;
    EXPECT_NE(moved.out.find(std::string("192.0.2.30\t") + kFarMac), std::string::npos)
        << "the searches after the answer find the device at its new address:\n"
        << moved.out << "\nsimulator:\n" << ReadFile(m_dir / "far.out");
    EXPECT_EQ(CountRequests(Log("far"), "7500"), 1) << "one network request through the host's one adapter";

    const auto json = Cli({"search", "--json", "--seconds", "3"});
    EXPECT_NE(json.out.find("192.0.2.30"), std::string::npos) << json.out;
}

TEST_F(CliFlowsLab, SameSubnetChangeGoesThroughTheWebInterface) {
    const auto changed = Cli({"set-network", "--mac", kNearMac, "--user", "admin", "--static", "--ip", "192.0.2.11",
                              "--mask", "255.255.255.0", "--gateway", "192.0.2.1", "--seconds", "3"});
    EXPECT_EQ(changed.exitCode, 0) << changed.err;
    EXPECT_NE(changed.err.find("web interface"), std::string::npos) << changed.err;
    EXPECT_EQ(CountRequests(Log("near"), "7500"), 0) << "no multicast command for a change within the subnet";
    EXPECT_NE(ReadFile(m_dir / "near.out").find("took web settings: static 192.0.2.11"), std::string::npos)
        << ReadFile(m_dir / "near.out");
}

TEST_F(CliFlowsLab, ApplyRulesRefuseBadValues) {
    struct Row {
        const char* name;
        std::vector<std::string> values;
        const char* message;
    };
    const Row rows[] = {
        {"address ending in 0", {"--ip", "192.0.2.0"}, "Invalid IP address!"},
        {"address of another listed device", {"--ip", "192.0.2.12"}, "The IP has been used."},
        {"mask other than a.a.a.0", {"--ip", "192.0.2.40", "--mask", "255.255.0.0"}, "Invalid subnet mask address!"},
        {"gateway outside", {"--ip", "192.0.2.40", "--gateway", "192.0.3.1"}, "Invalid Default Gateway address!"},
    };
    for (const auto& row : rows) {
        std::vector<std::string> args = {"set-network", "--mac", kNearMac, "--user", "admin", "--static",
                                         "--seconds", "3"};
        args.insert(args.end(), row.values.begin(), row.values.end());
        const auto refused = Cli(args);
        EXPECT_EQ(refused.exitCode, 1) << row.name << "\n" << refused.err;
        EXPECT_NE(refused.err.find(row.message), std::string::npos) << row.name << "\n" << refused.err;
    }
    EXPECT_EQ(ReadFile(m_dir / "near.out").find("took web settings"), std::string::npos) << "nothing was written";
}
