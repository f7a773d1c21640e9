/*
 * Sets up the simulated devices for the end-to-end tests and collects what they logged. SetUp
 * makes a folder named after the lab, puts the passwords into the environment and starts three
 * simulators, each from a configuration written there. The request logs land in the same folder,
 * where RequestLog reads them and the counting functions search them for packet types and tags.
 * TearDown saves the folder if the test failed and then deletes it.
 */
#include "lab/DeviceLab.h"

#include <cstdlib>
#include <fstream>
#include <gtest/gtest.h>
#include <sstream>

// A file that does not exist reads as an empty string, so a missing log counts as no requests.
std::string ReadFile(const std::filesystem::path& path) {
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

int CountRequests(const std::string& log, const std::string& typeHex) {
    int count = 0;
    std::istringstream lines(log);
    for (std::string line; std::getline(lines, line);) {
        // A packet byte takes two hex digits, so byte 16 starts at digit 32 after the four
        // characters of "hex=". A line must hold at least 36 digits, 18 bytes, to be counted. The
        // comparison is by text, so the case of the digits matters.
        const auto at = line.find("hex=");
        // The type stands at offset 16: hex digits 32..35 of the packet.
        if (at != std::string::npos && line.size() >= at + 4 + 36 && line.substr(at + 4 + 32, 4) == typeHex)
            ++count;
    }
    return count;
}

// For type 7500 and tag 1001, digits 32 to 39 must read 75001001. A packet shorter than 20 bytes
// is not counted, even if its type matches.
int CountRequestsFor(const std::string& log, const std::string& typeHex, const std::string& tagHex) {
    int count = 0;
    std::istringstream lines(log);
    for (std::string line; std::getline(lines, line);) {
        const auto at = line.find("hex=");
        // The type stands at offset 16 and the tag at 18: hex digits 32..35 and 36..39.
        if (at != std::string::npos && line.size() >= at + 4 + 40 && line.substr(at + 4 + 32, 4) == typeHex &&
            line.substr(at + 4 + 36, 4) == tagHex)
            ++count;
    }
    return count;
}

void DeviceLab::SetUp() {
    LabFixture::SetUp();
    // A skip or fatal failure in the base class returns only from the base's SetUp, so it must be
    // asked for here before the lab is used.
    if (IsSkipped() || HasFatalFailure())
        return;
    m_dir = std::filesystem::temp_directory_path() / ("tovanix-devices-" + lab().Name());
    std::filesystem::create_directories(m_dir);
    // Every program the test runs keeps its change journal here, apart from every other test's.
    setenv("XDG_STATE_HOME", (m_dir / "state").c_str(), 1);
    // Passwords travel through the environment, never through a command line.
    setenv("TOVANIX_SIM_PASS", kSimPassword, 1);
    // The near device has a variable of its own because a fixture may override its password. The
    // configurations carry the variable's name, so the values must be set before the simulators
    // start.
    setenv("TOVANIX_SIM_NEAR_PASS", NearPassword().c_str(), 1);
    StartDevice("near", DeviceCidr("near", "192.0.2.10/24"), "Near NVR", kNearMac, "1001",
                "TOVANIX_SIM_NEAR_PASS");
    StartDevice("other", DeviceCidr("other", "192.0.2.12/24"), "Other NVR", kOtherMac, "1002");
    StartDevice("far", DeviceCidr("far", "198.51.100.20/24"), "Far NVR", kFarMac, "1003");
}

void DeviceLab::TearDown() {
    unsetenv("TOVANIX_PASSWORD");
    LabFixture::TearDown();
    std::error_code ignored;
    // The path is still empty when SetUp returned early; there is nothing to keep or delete then.
    if (m_dir.empty())
        return;
    // A failed test's simulator logs, configurations and the program's event files stay in the
    // tests' working folder (the build folder), under lab-logs/<suite>.<test>.
    if (HasFailure()) {
        const ::testing::TestInfo* test = ::testing::UnitTest::GetInstance()->current_test_info();
        const auto kept = std::filesystem::current_path() / "lab-logs" /
                          (std::string(test->test_suite_name()) + "." + test->name());
        // Files from an earlier run of the same test go first, so the kept folder does not mix two
        // runs.
        std::filesystem::remove_all(kept, ignored);
        std::filesystem::create_directories(kept, ignored);
        std::filesystem::copy(m_dir, kept, std::filesystem::copy_options::recursive, ignored);
    }
    std::filesystem::remove_all(m_dir, ignored);
}

std::string DeviceLab::RequestLog(const std::string& ns) const {
    return ReadFile(m_dir / (ns + ".log"));
}
std::string DeviceLab::Output(const std::string& ns) const {
    return ReadFile(m_dir / (ns + ".out"));
}

void DeviceLab::StartDevice(const std::string& ns, const std::string& cidr, const std::string& name,
                            const std::string& mac, const std::string& tag, const char* passwordEnv) {
    // The namespace must exist before a program can be started in it.
    ASSERT_TRUE(lab().AddDevice(ns, cidr)) << lab().LastError();
    const auto config = m_dir / (ns + ".conf");
    // The temporary stream is closed at the end of this statement, so the file is complete before
    // the simulator reads it.
    std::ofstream(config) << "[device]\nname = " << name << "\nmac = " << mac << "\ntag = " << tag
                          << "\nbrand = Halvorn NVR\nmodel = HN-1608\nweb_port = 80\n"
                          << "user = admin\npassword_env = " << passwordEnv << "\n"
                          << DeviceConfig(ns);
    std::vector<std::string> argv{
        Lab::BinDir() + "/tovanix-nvr-sim", "--config",        config.string(), "--log-requests",
        (m_dir / (ns + ".log")).string(),   "--change-address"};
    const std::vector<std::string> extra = DeviceArgs(ns);
    argv.insert(argv.end(), extra.begin(), extra.end());
    const pid_t pid = lab().Start(ns, argv, (m_dir / (ns + ".out")).string());
    ASSERT_GT(pid, 0);
    // Returning only once the group is joined and port 80 listens keeps tests from sending to a
    // simulator that is not ready. On failure the simulator's output is added to the message.
    ASSERT_TRUE(lab().WaitForGroup(ns, "234.2.2.9")) << Output(ns);
    ASSERT_TRUE(lab().WaitForTcpListen(ns, 80)) << Output(ns);
}

// Starts a simulator as StartDevice does, but takes the configuration as given: DeviceConfig and
// DeviceArgs are not consulted.
void DeviceLab::StartMachine(const std::string& ns, const std::string& cidr, const std::string& config) {
    ASSERT_TRUE(lab().AddDevice(ns, cidr)) << lab().LastError();
    const auto path = m_dir / (ns + ".conf");
    std::ofstream(path) << config;
    ASSERT_GT(lab().Start(ns,
                          {Lab::BinDir() + "/tovanix-nvr-sim", "--config", path.string(), "--log-requests",
                           (m_dir / (ns + ".log")).string(), "--change-address"},
                          (m_dir / (ns + ".out")).string()),
              0);
    ASSERT_TRUE(lab().WaitForGroup(ns, "234.2.2.9")) << Output(ns);
    ASSERT_TRUE(lab().WaitForTcpListen(ns, 80)) << Output(ns);
}

// The text ends in a newline, so several sections can be joined into one configuration. It sets no
// web_port, while StartMachine waits for port 80.
std::string DeviceLab::Section(const std::string& name, const std::string& mac, const std::string& tag,
                               const std::string& passwordEnv) {
    return "[device]\nname = " + name + "\nmac = " + mac + "\ntag = " + tag +
           "\nbrand = Halvorn NVR\nmodel = HN-1608\nuser = admin\npassword_env = " + passwordEnv + "\n";
}
