// The real `tovanix` in the lab's host namespace with two host links standing for two VLANs (eth0 in
// 192.0.2.0/24, eth1 in 203.0.113.0/24), on a virtual X display: View > Adapters as remembered from
// an earlier run, and two devices that answer with one MAC. The rows, the status bar's fields and
// the cues are read back through the widgets by the program's probe.
#include "lab/LabFixture.h"

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

constexpr char kSharedMac[] = "02:00:5e:40:00:09";

class SegmentsGuiLab : public LabFixture {
protected:
    Lab::Options LabOptions() const override { return {.twoSegments = true}; }

    void SetUp() override {
        LabFixture::SetUp();
        if (IsSkipped() || HasFatalFailure()) {
            return;
        }
        char dir[] = "/tmp/tovanix-segments-gui-XXXXXX";
        ASSERT_NE(mkdtemp(dir), nullptr);
        m_dir = dir;
        // Behind eth0: one device and two that share a MAC; behind eth1: one device.
        AddSim("lobby", "192.0.2.10/24", 'a',
               {"--name", "Lobby", "--mac", "02:00:5e:40:00:01", "--tag", "0001"});
        AddSim("twin1", "192.0.2.11/24", 'a', {"--name", "Twin", "--mac", kSharedMac, "--tag", "0009"});
        AddSim("twin2", "192.0.2.12/24", 'a', {"--name", "Twin", "--mac", kSharedMac, "--tag", "0010"});
        AddSim("vlan", "203.0.113.10/24", 'b',
               {"--name", "Vlan", "--mac", "02:00:5e:40:00:02", "--tag", "0002"});
    }
    void TearDown() override {
        LabFixture::TearDown();
        if (!m_dir.empty()) {
            std::system(("rm -rf '" + m_dir + "'").c_str());
        }
    }

    void AddSim(const std::string& name, const std::string& cidr, char segment,
                std::vector<std::string> options) {
        ASSERT_TRUE(lab().AddDevice(name, cidr, segment)) << lab().LastError();
        options.insert(options.begin(), Lab::BinDir() + "/tovanix-nvr-sim");
        options.insert(options.end(), {"--brand", "Halvorn NVR"});
        ASSERT_GT(lab().Start(name, options, m_dir + "/" + name + ".log"), 0);
        ASSERT_TRUE(lab().WaitForGroup(name, "234.2.2.9")) << name << " did not join the group";
    }

    // One pass of the program with the settings file given, on a virtual X display; the rows (by
    // address), the names of the rows and the cues' file.
    struct RUN {
        std::vector<std::string> names;
        std::vector<std::string> cues;
    };
    RUN RunOnePass(const std::string& settings) {
        const std::string rows = m_dir + "/rows.txt", cues = m_dir + "/cues.txt";
        const Lab::Result run =
            lab().Run("host",
                      {"xvfb-run", "-a", "-s", "-screen 0 1280x1024x24", "env", "-u", "QT_QPA_PLATFORM",
                       "QT_QPA_PLATFORM=xcb",
                       "LSAN_OPTIONS=suppressions=" + Lab::SourceDir() + "/tests/ui/lsan_suppressions.txt",
                       "TOVANIX_PROBE_SETTINGS=" + settings, "TOVANIX_PROBE_STATUS=" + m_dir + "/status.txt",
                       "TOVANIX_PROBE_SORT=2", "TOVANIX_PROBE_ROWS=" + rows, "TOVANIX_PROBE_CUES=" + cues,
                       Lab::BinDir() + "/tovanix-probed"},
                      60000);
        EXPECT_EQ(run.exitCode, 0) << run.err;
        RUN result;
        for (const std::string& line : Lab::ReadLines(rows)) {
            const size_t name = line.find('\t') + 1;
            result.names.push_back(line.substr(name, line.find('\t', name) - name));
        }
        result.cues = Lab::ReadLines(cues);
        return result;
    }

    std::string m_dir;
};

} // namespace

TEST_F(SegmentsGuiLab, AnAdapterChoiceListsOnlyItsSegmentAndASharedMacShowsItsCue) {
    if (HasFatalFailure()) {
        return;
    }
    // Every adapter: both segments, the shared MAC in one row with its cue and the count.
    const std::string settings = m_dir + "/tovanix.ini";
    RUN all = RunOnePass(settings);
    EXPECT_EQ(all.names, (std::vector<std::string>{"Lobby", "Twin", "Vlan"}));
    ASSERT_EQ(all.cues.size(), 3u);
    EXPECT_EQ(all.cues[0], "adapterCount=");
    EXPECT_EQ(all.cues[1], "duplicateMacCount=Duplicate MAC: 1");
    // The addresses in the order their answers came.
    const std::string cue = all.cues[2];
    EXPECT_TRUE(cue == std::string("cue=") + kSharedMac + "\t192.0.2.11,192.0.2.12" ||
                cue == std::string("cue=") + kSharedMac + "\t192.0.2.12,192.0.2.11")
        << cue;

    // eth1 alone, as chosen in View > Adapters in an earlier run: only its segment.
    std::ofstream(settings) << "[search]\nadapters=eth1\n";
    const RUN one = RunOnePass(settings);
    EXPECT_EQ(one.names, (std::vector<std::string>{"Vlan"}));
    EXPECT_EQ(one.cues, (std::vector<std::string>{"adapterCount=Adapters: 1 of 2", "duplicateMacCount="}));
}
