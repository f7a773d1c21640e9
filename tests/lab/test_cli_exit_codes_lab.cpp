// The exit codes of the device commands as one table: each command driven into each event in the
// lab, and the code checked. 0 done, 1 refused, rejected or failed (also: could not search), 2 not
// found or no answer, 64 usage.
#include "lab/DeviceLab.h"

#include <cstdlib>
#include <gtest/gtest.h>
#include <memory>
#include <netinet/in.h>
#include <string>
#include <sys/socket.h>
#include <unistd.h>
#include <vector>

namespace {

// "far" never answers a multicast login; "other" answers its web requests too late.
class ExitCodeCliLab : public DeviceLab {
protected:
    std::string DeviceConfig(const std::string& ns) const override {
        return ns == "far" ? "multicast_login = silent\n" : "";
    }
    std::vector<std::string> DeviceArgs(const std::string& ns) const override {
        return ns == "other" ? std::vector<std::string>{"--web-fault", "slow"} : std::vector<std::string>{};
    }

    // Each command gets the options it needs beyond a device and a login, so that its exit code
    // comes from the event under test and not from a usage error (64).
    Lab::Result Cli(const std::string& command, const std::string& mac, const char* password) {
        // The last argument replaces any earlier value; without it the rows after "rejected" would
        // still log in with "wrong".
        setenv("TOVANIX_PASSWORD", password, 1);
        std::vector<std::string> args{
            Lab::BinDir() + "/tovanix-cli", command, "--user", "admin", "--seconds", "2"};
        if (command == "batch-network")
            args.insert(args.end(), {"--range", "192.0.2.40-192.0.2.60", "--mask", "255.255.255.0",
                                     "--gateway", "192.0.2.1", "--mac", mac});
        else
            args.insert(args.end(), {"--mac", mac});
        if (command == "set-network")
            args.push_back("--dhcp");
        return lab().Run("host", args, 120000);
    }
};

// Holds the protocol's port in the host namespace while it lives: no search can run.
class CHeldPort {
public:
    explicit CHeldPort(Lab& lab) {
        if (!lab.EnterNamespace("host"))
            return;
        // A socket belongs to the network namespace it was created in, so the bind below takes the
        // port in "host" although the thread has already left it.
        m_fd = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
        lab.LeaveNamespace();
        sockaddr_in any{};
        any.sin_family = AF_INET;
        any.sin_port = htons(14675);
        if (m_fd >= 0 && ::bind(m_fd, reinterpret_cast<const sockaddr*>(&any), sizeof any) != 0) {
            ::close(m_fd);
            // Resetting the descriptor makes Held() report the failed bind and keeps the
            // destructor from closing the same number twice.
            m_fd = -1;
        }
    }
    ~CHeldPort() {
        if (m_fd >= 0)
            ::close(m_fd);
    }
    // A copy would own the same descriptor and close it a second time.
    CHeldPort(const CHeldPort&) = delete;
    CHeldPort& operator=(const CHeldPort&) = delete;
    bool Held() const { return m_fd >= 0; }

private:
    int m_fd = -1;
};

} // namespace

TEST_F(ExitCodeCliLab, EveryDeviceCommandGivesEachEventItsCode) {
    enum Event { NotFound, NoAnswer, Rejected, CouldNotSearch };
    const struct {
        const char* name;
        Event event;
        int code;
    } events[] = {
        {"not found", NotFound, 2},
        {"no answer", NoAnswer, 2},
        {"rejected", Rejected, 1},
        {"could not search", CouldNotSearch, 1},
    };
    for (const std::string command : {"login", "get-network", "set-network", "batch-network"}) {
        for (const auto& e : events) {
            SCOPED_TRACE(command + ": " + e.name);
            std::string mac = kNearMac;
            const char* password = kSimPassword;
            if (e.event == NotFound)
                mac = "02:00:5e:ff:ff:ff";
            else if (e.event == NoAnswer)
                mac = command == "get-network" ? kOtherMac : kFarMac;
            else if (e.event == Rejected)
                password = "wrong";
            // Declared inside the loop so that the port is free again before the next command's
            // first row, which has to search.
            std::unique_ptr<CHeldPort> held;
            if (e.event == CouldNotSearch) {
                held = std::make_unique<CHeldPort>(lab());
                // Without the port held the search would run, and the row would test something
                // else.
                ASSERT_TRUE(held->Held());
            }
            const auto r = Cli(command, mac, password);
            EXPECT_EQ(r.exitCode, e.code) << r.err;
            // Only login and set-network are held to this wording; get-network waited for a web
            // answer instead.
            if (e.event == NoAnswer && command != "get-network" && command != "batch-network") {
                EXPECT_NE(r.err.find("the device did not answer the login"), std::string::npos) << r.err;
            }
        }
    }
}
