// The real `tovanix` in the lab's host namespace, on a virtual X display, searching simulated
// devices in its own subnet and in a foreign one. The rows are read back through the list widget
// (the program's probe writes them when it ends) or over the accessibility tree, never from pixels.
#include "lab/LabFixture.h"

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <regex>
#include <sstream>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

std::string Sim() {
    return Lab::BinDir() + "/tovanix-nvr-sim";
}
std::string Gui() {
    return Lab::BinDir() + "/tovanix-probed";
}

class GuiLab : public LabFixture {
protected:
    void SetUp() override {
        LabFixture::SetUp();
        if (IsSkipped() || HasFatalFailure()) {
            return;
        }
        char dir[] = "/tmp/tovanix-gui-lab-XXXXXX";
        ASSERT_NE(mkdtemp(dir), nullptr);
        m_dir = dir;
    }
    void TearDown() override {
        LabFixture::TearDown();
        if (!m_dir.empty()) {
            std::system(("rm -rf '" + m_dir + "'").c_str());
        }
    }

    void AddSim(const std::string& name, const std::string& cidr, const std::vector<std::string>& options) {
        ASSERT_TRUE(lab().AddDevice(name, cidr)) << lab().LastError();
        std::vector<std::string> argv{Sim()};
        argv.insert(argv.end(), options.begin(), options.end());
        ASSERT_GT(lab().Start(name, argv, m_dir + "/" + name + ".log"), 0);
        ASSERT_TRUE(lab().WaitForGroup(name, "234.2.2.9")) << name << " did not join the group";
    }

    // Runs the program in the host namespace with the probe settings given: on a virtual X display,
    // or on the offscreen platform.
    Lab::Result RunGui(const std::vector<std::string>& probe, bool x11 = true, int timeoutMs = 60000) {
        std::vector<std::string> argv;
        if (x11) {
            argv = {
                "xvfb-run",           "-a", "-s", "-screen 0 1280x1024x24", "env", "-u", "QT_QPA_PLATFORM",
                "QT_QPA_PLATFORM=xcb"};
        } else {
            argv = {"env", "QT_QPA_PLATFORM=offscreen"};
        }
        // Read only by the sanitizer build; see the file.
        argv.push_back("LSAN_OPTIONS=suppressions=" + Lab::SourceDir() + "/tests/ui/lsan_suppressions.txt");
        argv.insert(argv.end(), probe.begin(), probe.end());
        argv.push_back(Gui());
        return lab().Run("host", argv, timeoutMs);
    }

    // What the reader found when it ended: 77 when it could reach no accessibility bus, 127 when
    // the session bus program or Python could not be run at all.
    static constexpr int kNoAccessibilityBus = 77;
    static constexpr int kNotRunnable = 127;

    // Runs the program as a screen reader meets it: on a virtual X display, in a private session
    // bus, read over the accessibility bus until the pass is over and the status bar shows
    // `until`; with a table's accessible name, that table's column headers are read too. The
    // reading goes to atspi.txt in the test's folder (see tests/ui/atspi_reader.py).
    Lab::Result ReadOverAtspi(const std::string& until, const std::vector<std::string>& probe,
                              const std::string& table = {}) {
        const std::string source = Lab::SourceDir();
        std::vector<std::string> argv = {"xvfb-run",
                                         "-a",
                                         "-s",
                                         "-screen 0 1280x1024x24",
                                         "dbus-run-session",
                                         "--",
                                         "/usr/bin/python3",
                                         source + "/tests/ui/atspi_reader.py",
                                         "--status-name",
                                         "Search status",
                                         "--until",
                                         until,
                                         "--out",
                                         m_dir + "/atspi.txt"};
        if (!table.empty()) {
            argv.insert(argv.end(), {"--table", table});
        }
        argv.insert(argv.end(), {"--", "env", "QT_QPA_PLATFORM=xcb",
                                 "LSAN_OPTIONS=suppressions=" + source + "/tests/ui/lsan_suppressions.txt",
                                 "TOVANIX_PROBE_EXIT_MS=40000"});
        argv.insert(argv.end(), probe.begin(), probe.end());
        argv.push_back(Gui());
        return lab().Run("host", argv);
    }

    std::string m_dir;
};

TEST_F(GuiLab, ListsTheDevicesThatMatchABrandInBothSubnets) {
    AddSim("lobby", "192.0.2.10/24",
           {"--name", "Lobby NVR", "--mac", "02:00:5e:10:00:01", "--brand", "Halvorn NVR", "--model",
            "HN-1608"});
    AddSim("yard", "192.0.2.11/24",
           {"--name", "Yard", "--mac", "02:00:5e:10:00:02", "--tag", "0002", "--brand", "MORVANE", "--model",
            "MV-0400", "--web-port", "8080"});
    AddSim("branch", "198.51.100.20/24",
           {"--name", "Branch", "--mac", "02:00:5e:10:00:03", "--tag", "0003", "--brand", "Zentro", "--model",
            "ZT-3216"});
    AddSim("acme", "192.0.2.12/24",
           {"--name", "Other vendor", "--mac", "02:00:5e:10:00:04", "--tag", "0004", "--brand", "Acme"});
    if (HasFatalFailure()) {
        return;
    }

    const std::string rows = m_dir + "/rows.txt";
    // Sorted by IP address (column 2) before the rows are read, so their order is fixed.
    const Lab::Result run = RunGui({"TOVANIX_PROBE_EXIT_MS=4000", "TOVANIX_PROBE_SORT=2",
                                    "TOVANIX_PROBE_ROWS=" + rows, "TOVANIX_VERBOSE=1"});
    ASSERT_EQ(run.exitCode, 0) << run.err;
    EXPECT_EQ(Lab::ReadLines(rows), (std::vector<std::string>{
                                        "1\tLobby NVR\t192.0.2.10\t02:00:5e:10:00:01\tHN-1608",
                                        "2\tYard\t192.0.2.11\t02:00:5e:10:00:02\tMV-0400",
                                        "3\tBranch\t198.51.100.20\t02:00:5e:10:00:03\tZT-3216",
                                    }));
    // Asked for, the program's trace goes to stderr: one line per recognised reply.
    EXPECT_NE(run.err.find("IP: 192.0.2.10 \r\n"), std::string::npos) << run.err;
}

TEST_F(GuiLab, SitePlanShowsMissingAndUnexpectedRowsAndTheCounts) {
    AddSim("lobby", "192.0.2.10/24", {"--name", "Lobby", "--mac", "02:00:5e:10:00:01", "--brand", "Halvorn"});
    AddSim("yard", "192.0.2.11/24",
           {"--name", "Yard", "--mac", "02:00:5e:10:00:02", "--tag", "0002", "--brand", "Halvorn"});
    if (HasFatalFailure()) {
        return;
    }
    const std::string plan = m_dir + "/plan.csv";
    const std::string settings = m_dir + "/settings.ini";
    std::ofstream(plan) << "mac,mode,ip,label,location\n"
                           "02:00:5E:10:00:01,,192.0.2.10,Lobby,Ground floor\n"
                           "02-00-5e-10-00-09,,192.0.2.30,Stairs,Stairwell\n";
    std::ofstream(settings) << "[site]\nplan=" << plan << "\n";
    const std::string site = m_dir + "/site.txt";
    // The remembered plan opens at start; the rows are read well after the first pass has been
    // checked, sorted by IP address (column 2) so their order is fixed.
    const Lab::Result run =
        RunGui({"TOVANIX_PROBE_EXIT_MS=10000", "TOVANIX_PROBE_SORT=2", "TOVANIX_PROBE_SITE=" + site,
                "TOVANIX_PROBE_SETTINGS=" + settings, "XDG_STATE_HOME=" + m_dir});
    ASSERT_EQ(run.exitCode, 0) << run.err;
    EXPECT_EQ(Lab::ReadLines(site),
              (std::vector<std::string>{
                  "Lobby\tAs planned\t192.0.2.10\t02:00:5e:10:00:01",
                  "\tUnexpected\t192.0.2.11\t02:00:5e:10:00:02",
                  "Stairs\tMissing\t192.0.2.30\t02-00-5e-10-00-09",
                  "counts=As planned: 1  Moved: 0  Wrong model: 0  Conflict: 0  Missing: 1  Unexpected: 1",
              }));
}

TEST_F(GuiLab, StatusBarShowsThePassAndThenTheCount) {
    AddSim("lobby", "192.0.2.10/24", {"--name", "Lobby", "--mac", "02:00:5e:10:00:01", "--brand", "Halvorn"});
    AddSim("yard", "192.0.2.11/24",
           {"--name", "Yard", "--mac", "02:00:5e:10:00:02", "--tag", "0002", "--brand", "Halvorn"});
    AddSim("branch", "198.51.100.20/24",
           {"--name", "Branch", "--mac", "02:00:5e:10:00:03", "--tag", "0003", "--brand", "Halvorn"});
    if (HasFatalFailure()) {
        return;
    }
    const Lab::Result read = ReadOverAtspi("Devices: 3", {});
    if (read.exitCode != kNoAccessibilityBus && read.exitCode != kNotRunnable) {
        ASSERT_EQ(read.exitCode, 0) << read.out << read.err;
        const std::vector<std::string> lines = Lab::ReadLines(m_dir + "/atspi.txt");
        ASSERT_EQ(lines.size(), 4u) << read.out;
        EXPECT_EQ(lines[0], "progress=1");
        EXPECT_EQ(lines[1], "status=Devices: 3");
        EXPECT_EQ(lines[2], "status=Foreign subnet: 1");
        EXPECT_TRUE(std::regex_match(lines[3], std::regex("status=Last search: [0-9]{2}:[0-9]{2}:[0-9]{2}")))
            << lines[3];
        return;
    }
    // Where no accessibility bus can be started, the same figures are read through the widgets.
    std::cerr << "no accessibility bus here, the status bar is read through the widgets:\n" << read.err;
    const std::string status = m_dir + "/status.txt";
    const Lab::Result run = RunGui({"TOVANIX_PROBE_EXIT_MS=20000", "TOVANIX_PROBE_STATUS=" + status});
    ASSERT_EQ(run.exitCode, 0) << run.err;
    EXPECT_EQ(Lab::ReadLines(status), (std::vector<std::string>{"progress=1", "devices=Devices: 3",
                                                                "foreign=Foreign subnet: 1", "message="}));
}

// A screen reader is told of the columns a sighted user sees, not of every column the list could
// show. Read over the accessibility bus only: this test fails where the bus cannot be read.
TEST_F(GuiLab, AScreenReaderHearsOnlyTheShownColumns) {
    AddSim("lobby", "192.0.2.10/24", {"--name", "Lobby", "--mac", "02:00:5e:10:00:01", "--brand", "Halvorn"});
    if (HasFatalFailure()) {
        return;
    }
    const std::string settings = m_dir + "/settings.ini";
    std::ofstream(settings) << "[list]\nshown=no,name,ip,mac,model,brand,port\n";
    const std::vector<std::string> classic = {"header=NO", "header=Name", "header=IP Address",
                                              "header=Mac Address", "header=Model Name"};
    std::vector<std::string> twoMore = classic;
    twoMore.insert(twoMore.end(), {"header=Brand", "header=Web Port"});
    const struct {
        std::vector<std::string> probe;
        std::vector<std::string> headers;
    } cases[] = {
        {{}, classic},
        {{"TOVANIX_PROBE_SETTINGS=" + settings}, twoMore},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.probe.empty() ? "the first start's columns" : "two optional columns shown");
        const Lab::Result read = ReadOverAtspi("Devices: 1", c.probe, "Device list");
        ASSERT_EQ(read.exitCode, 0) << read.out << read.err;
        std::vector<std::string> headers;
        for (const std::string& line : Lab::ReadLines(m_dir + "/atspi.txt")) {
            if (line.starts_with("header=")) {
                headers.push_back(line);
            }
        }
        EXPECT_EQ(headers, c.headers) << read.out;
    }
}

TEST_F(GuiLab, ClosingDuringASearchEndsPromptly) {
    AddSim("lobby", "192.0.2.10/24", {"--name", "Lobby NVR", "--mac", "02:00:5e:10:00:01", "--burst", "300"});
    if (HasFatalFailure()) {
        return;
    }
    // The window closes 300 ms into a six-second pass while replies keep arriving. The program
    // then waits only for the search worker to notice the stop, not for the pass to end.
    const auto start = std::chrono::steady_clock::now();
    const Lab::Result run = RunGui({"TOVANIX_PROBE_EXIT_MS=300"}, false, 30000);
    const auto elapsed = std::chrono::steady_clock::now() - start;
    EXPECT_FALSE(run.timedOut);
    EXPECT_EQ(run.exitCode, 0) << run.err;
    EXPECT_LT(elapsed, std::chrono::seconds(4));
    EXPECT_EQ(run.err.find("IP: "), std::string::npos) << "no trace unless asked for:\n" << run.err;
}

} // namespace
