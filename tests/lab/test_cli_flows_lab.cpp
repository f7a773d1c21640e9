// The login and settings commands of tovanix-cli end to end on the lab LAN: simulated devices in the
// host's subnet (reached over HTTP) and in a foreign subnet (reached only by multicast).
#include "lab/DeviceLab.h"

#include <arpa/inet.h>
#include <chrono>
#include <cstdlib>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

class CliFlowsLab : public DeviceLab {
protected:
    // Takes the arguments by value because the program's path is put in front of them. The
    // password goes through the environment, and is set anew on each call so that a "wrong" from
    // an earlier call does not carry over.
    Lab::Result Cli(std::vector<std::string> args, const char* password = kSimPassword,
                    int timeoutMs = 90000) {
        setenv("TOVANIX_PASSWORD", password, 1);
        args.insert(args.begin(), Lab::BinDir() + "/tovanix-cli");
        return lab().Run("host", args, timeoutMs);
    }
};

} // namespace

TEST_F(CliFlowsLab, SameSubnetLoginGoesByWebAndWrongPasswordIsRejected) {
    const auto ok = Cli({"login", "--mac", kNearMac, "--user", "admin", "--seconds", "3"});
    EXPECT_EQ(ok.exitCode, 0) << ok.err;
    // Exit code 0 would look the same on either path; the device's own request log shows which one
    // was taken.
    EXPECT_EQ(CountRequests(RequestLog("near"), "7100"), 0)
        << "no multicast authentication for a device on HTTP";

    const auto wrong = Cli({"login", "--mac", kNearMac, "--user", "admin", "--seconds", "3"}, "wrong");
    EXPECT_EQ(wrong.exitCode, 1);
    EXPECT_NE(wrong.err.find("Invalid Username and Password"), std::string::npos) << wrong.err;

    // No lab device has this MAC, so the code is 2 (not found), apart from the 1 that a rejected
    // password gives.
    const auto missing = Cli({"login", "--mac", "02:00:5e:ff:ff:ff", "--user", "admin", "--seconds", "2"});
    EXPECT_EQ(missing.exitCode, 2) << missing.err;
}

TEST_F(CliFlowsLab, ForeignDeviceLogsInByMulticast) {
    const auto ok = Cli({"login", "--mac", kFarMac, "--user", "admin", "--seconds", "3"});
    EXPECT_EQ(ok.exitCode, 0) << ok.err;
    EXPECT_GE(CountRequests(RequestLog("far"), "7100"), 1) << "the answer came by multicast";

    const auto wrong = Cli({"login", "--mac", kFarMac, "--user", "admin", "--seconds", "3"}, "wrong");
    EXPECT_EQ(wrong.exitCode, 1) << wrong.err;
}

TEST_F(CliFlowsLab, ForeignDeviceMovesIntoTheHostSubnetByMulticast) {
    // Only the new address is given, without mask or gateway: the command has to accept that for a
    // device it reaches by multicast.
    const auto moved = Cli({"set-network", "--mac", kFarMac, "--user", "admin", "--static", "--ip",
                            "192.0.2.30", "--seconds", "3"});
    ASSERT_EQ(moved.exitCode, 0) << moved.err;
    EXPECT_NE(moved.err.find("multicast"), std::string::npos) << moved.err;
    // The search output puts a tab between address and MAC, so this matches only when the new
    // address is listed for this very device.
    EXPECT_NE(moved.out.find(std::string("192.0.2.30\t") + kFarMac), std::string::npos)
        << "the searches after the answer find the device at its new address:\n"
        << moved.out << "\nsimulator:\n"
        << Output("far");
    // An exact count, since a command sent twice would still leave the device at the right address
    // and pass the checks above.
    EXPECT_EQ(CountRequests(RequestLog("far"), "7500"), 1)
        << "one network request through the host's one adapter";

    // A separate run searches afresh, so the new address comes from the device's answer and not
    // from anything the first command remembered.
    const auto json = Cli({"search", "--json", "--seconds", "3"});
    EXPECT_NE(json.out.find("192.0.2.30"), std::string::npos) << json.out;
}

TEST_F(CliFlowsLab, SameSubnetChangeGoesThroughTheWebInterface) {
    const auto changed =
        Cli({"set-network", "--mac", kNearMac, "--user", "admin", "--static", "--ip", "192.0.2.11", "--mask",
             "255.255.255.0", "--gateway", "192.0.2.1", "--seconds", "3"});
    EXPECT_EQ(changed.exitCode, 0) << changed.err;
    EXPECT_NE(changed.err.find("web interface"), std::string::npos) << changed.err;
    EXPECT_EQ(CountRequests(RequestLog("near"), "7500"), 0)
        << "no multicast command for a change within the subnet";
    // The simulator's own output confirms the write from the device's side, independent of what
    // the command claims.
    EXPECT_NE(Output("near").find("took web settings: static 192.0.2.11"), std::string::npos)
        << Output("near");
    // The device moves before it answers the search that follows the write: it is listed at its new
    // address only.
    EXPECT_NE(changed.out.find(std::string("192.0.2.11\t") + kNearMac), std::string::npos) << changed.out;
    EXPECT_EQ(changed.out.find(std::string("192.0.2.10\t") + kNearMac), std::string::npos) << changed.out;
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
        {"mask other than a.a.a.0",
         {"--ip", "192.0.2.40", "--mask", "255.255.0.0"},
         "Invalid subnet mask address!"},
        {"gateway outside",
         {"--ip", "192.0.2.40", "--gateway", "192.0.3.1"},
         "Invalid Default Gateway address!"},
    };
    for (const auto& row : rows) {
        std::vector<std::string> args = {"set-network", "--mac",    kNearMac,    "--user",
                                         "admin",       "--static", "--seconds", "3"};
        // The row's values go after the common options; whatever a row leaves out, such as the
        // mask in the first two, is not passed at all.
        args.insert(args.end(), row.values.begin(), row.values.end());
        const auto refused = Cli(args);
        EXPECT_EQ(refused.exitCode, 1) << row.name << "\n" << refused.err;
        EXPECT_NE(refused.err.find(row.message), std::string::npos) << row.name << "\n" << refused.err;
    }
    // One check after the loop covers all the rows, because the simulator's output gathers
    // everything it has taken since it started.
    EXPECT_EQ(Output("near").find("took web settings"), std::string::npos) << "nothing was written";
}

namespace {

// "near" lists its settings the way many CGI programs do: the gateway line before the address line,
// every line ended by CR LF.
class FieldLayoutCliLab : public CliFlowsLab {
protected:
    std::string DeviceConfig(const std::string& ns) const override {
        return ns == "near" ? "gateway = 192.0.2.1\ndns1 = 192.0.2.53\ndns2 = 198.51.100.53\n"
                              "settings_layout = gateway-first-crlf\n"
                            : "";
    }
};

} // namespace

TEST_F(FieldLayoutCliLab, SettingsAreReadWhateverTheLineOrderAndEnding) {
    const auto read = Cli({"get-network", "--mac", kNearMac, "--user", "admin", "--json", "--seconds", "3"});
    ASSERT_EQ(read.exitCode, 0) << read.err;
    // The whole output is compared, so key order and indentation count too, and a carriage return
    // left over from a CR LF line end would show up inside a value and fail the test.
    EXPECT_EQ(read.out, "{\n"
                        "  \"static\": true,\n"
                        "  \"hostname\": \"Near NVR\",\n"
                        "  \"ip\": \"192.0.2.10\",\n"
                        "  \"mask\": \"255.255.255.0\",\n"
                        "  \"gateway\": \"192.0.2.1\",\n"
                        "  \"dns1\": \"192.0.2.53\",\n"
                        "  \"dns2\": \"198.51.100.53\"\n"
                        "}\n");

    // Only the DNS servers change: everything else goes back as the device reported it.
    const auto changed = Cli({"set-network", "--mac", kNearMac, "--user", "admin", "--static", "--dns1",
                              "192.0.2.54", "--seconds", "3"});
    EXPECT_EQ(changed.exitCode, 0) << changed.err;
    EXPECT_NE(Output("near").find("took web settings: static 192.0.2.10 255.255.255.0 192.0.2.1 192.0.2.54 "
                                  "198.51.100.53 (Near NVR)\n"),
              std::string::npos)
        << Output("near");
}

TEST_F(CliFlowsLab, DeviceIsSelectedByLooseMacOrByAddress) {
    struct Row {
        const char* name;
        std::vector<std::string> selector;
        // The first two rows spell the MAC of "near" differently and must still match it. Exactly
        // one selector is required: two or none is a usage error (64), while a well-formed address
        // that nobody answers with is 2.
        int exitCode;
    } const rows[] = {
        {"upper-case dashed MAC", {"--mac", "02-00-5E-10-00-01"}, 0},
        {"MAC without separators", {"--mac", "02005e100001"}, 0},
        {"address", {"--at", "192.0.2.10"}, 0},
        {"address of nobody", {"--at", "192.0.2.99"}, 2},
        {"both selectors", {"--mac", kNearMac, "--at", "192.0.2.10"}, 64},
        {"no selector", {}, 64},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        std::vector<std::string> args{"login", "--user", "admin", "--seconds", "2"};
        args.insert(args.end(), row.selector.begin(), row.selector.end());
        const auto r = Cli(args);
        EXPECT_EQ(r.exitCode, row.exitCode) << r.err;
        // Standard output is fixed only for success; for the other rows the exit code is what
        // counts.
        if (row.exitCode == 0) {
            EXPECT_EQ(r.out, "accepted\n");
        }
    }
}

// Stopping the pass once the device answered is behaviour, not a speed target: without it the
// command cannot return before the six-second pass is over (the time itself is in bench/).
TEST_F(CliFlowsLab, LoginEndsItsPassOnceTheDeviceAnswered) {
    // A steady clock, because a change of the system time during the run would distort the
    // measured span.
    const auto started = std::chrono::steady_clock::now();
    // No --seconds here: the default pass has to apply, since a short one would end in time even
    // if the early stop were broken.
    const auto r = Cli({"login", "--at", "192.0.2.10", "--user", "admin"});
    const auto elapsed = std::chrono::steady_clock::now() - started;
    EXPECT_EQ(r.exitCode, 0) << r.err;
    // Five seconds lies below the six-second pass, so a command that waits the pass out fails, and
    // a slow machine still has room.
    EXPECT_LT(elapsed, std::chrono::seconds(5));
}

TEST_F(CliFlowsLab, HeldPortIsReportedWithItsHolderAndExitsOne) {
    ASSERT_TRUE(lab().EnterNamespace("host"));
    // Created inside the host namespace, the socket keeps belonging to it after the thread leaves.
    // Close-on-exec keeps the descriptor out of the programs the lab starts, so this process
    // remains the one holder, as the message checked below expects.
    const int holder = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    lab().LeaveNamespace();
    ASSERT_GE(holder, 0);
    sockaddr_in any{};
    any.sin_family = AF_INET;
    any.sin_port = htons(14675);
    // The bind must succeed before any command runs; otherwise the commands would find the port
    // free and search normally.
    ASSERT_EQ(::bind(holder, reinterpret_cast<const sockaddr*>(&any), sizeof any), 0);
    for (const char* command : {"login", "get-network", "set-network"}) {
        SCOPED_TRACE(command);
        std::vector<std::string> args{command, "--mac", kNearMac, "--user", "admin", "--seconds", "2"};
        // set-network also needs a change to make, or it could fail for its arguments instead of
        // the port.
        if (std::string(command) == "set-network")
            args.push_back("--dhcp");
        const auto r = Cli(args);
        EXPECT_EQ(r.exitCode, 1) << r.err;
        // The kernel keeps the first 15 characters of a command name.
        EXPECT_NE(r.err.find("cannot listen on UDP port 14675: held by test_cli_flows_ (pid " +
                             std::to_string(::getpid()) + ")"),
                  std::string::npos)
            << r.err;
    }
    ::close(holder);
}

namespace {

// "other" has been given the address of "near", as happens after a careless change.
class DuplicateAddressCliLab : public CliFlowsLab {
protected:
    // Only "other" is moved; the remaining namespaces keep the address the lab would give them.
    std::string DeviceCidr(const std::string& ns, const std::string& standard) const override {
        return ns == "other" ? "192.0.2.10/24" : standard;
    }
};

} // namespace

TEST_F(DuplicateAddressCliLab, AddressTwoDevicesAnswerWithIsRefused) {
    // The command must not pick one of the two devices by itself: it fails, lists both MACs and
    // points to --mac as the way to tell them apart.
    const auto r = Cli({"login", "--at", "192.0.2.10", "--user", "admin", "--seconds", "3"});
    EXPECT_EQ(r.exitCode, 1) << r.err;
    EXPECT_NE(r.err.find(std::string("2 devices answered with address 192.0.2.10: ")), std::string::npos)
        << r.err;
    EXPECT_NE(r.err.find(kNearMac), std::string::npos) << r.err;
    EXPECT_NE(r.err.find(kOtherMac), std::string::npos) << r.err;
    EXPECT_NE(r.err.find("--mac"), std::string::npos) << r.err;

    // The MAC is still unique, so the same login works although the address is shared.
    const auto byMac = Cli({"login", "--mac", kOtherMac, "--user", "admin", "--seconds", "3"});
    EXPECT_EQ(byMac.exitCode, 0) << byMac.err;
}

TEST_F(CliFlowsLab, NoAdapterThatCanJoinTheGroupExitsOne) {
    // Taking the host's one adapter down leaves nothing to join the multicast group on.
    ASSERT_EQ(lab().Run("host", {"ip", "link", "set", "eth0", "down"}).exitCode, 0);
    // The result is 1 and not 2: a search that could not run says nothing about whether the device
    // is there.
    const auto r = Cli({"get-network", "--mac", kNearMac, "--user", "admin", "--seconds", "1"});
    EXPECT_EQ(r.exitCode, 1) << r.err;
    EXPECT_NE(r.err.find("no network adapter could join the search group 234.2.2.9"), std::string::npos)
        << r.err;
}

namespace {

// Longer than the 29 characters a multicast login can carry: only the web path takes it.
constexpr char kLongPassword[] = "a long pass phrase & more: 40 characters";

class CliLongPasswordLab : public CliFlowsLab {
protected:
    // The simulated device has to expect the same text that the test hands to the command, so both
    // use the one constant.
    std::string NearPassword() const override { return kLongPassword; }
};

} // namespace

TEST_F(CliLongPasswordLab, LongPasswordReadsAndWritesByWeb) {
    // sizeof counts the terminating null, hence the minus one. The check fails the build if an
    // edit changes the length, for instance to one that a multicast login could carry.
    static_assert(sizeof kLongPassword - 1 == 40);
    const auto login = Cli({"login", "--mac", kNearMac, "--user", "admin", "--seconds", "3"}, kLongPassword);
    EXPECT_EQ(login.exitCode, 0) << login.err;
    // The password is passed again because the default of Cli() is the lab's standard one, which
    // this device does not have.
    const auto changed =
        Cli({"set-network", "--mac", kNearMac, "--user", "admin", "--static", "--ip", "192.0.2.11", "--mask",
             "255.255.255.0", "--gateway", "192.0.2.1", "--seconds", "3"},
            kLongPassword);
    EXPECT_EQ(changed.exitCode, 0) << changed.err;
    EXPECT_NE(Output("near").find("took web settings: static 192.0.2.11"), std::string::npos)
        << Output("near");
    // Checked last, so that it covers the login as well as the change.
    EXPECT_EQ(CountRequests(RequestLog("near"), "7100"), 0) << "no multicast login for a device on HTTP";
}
