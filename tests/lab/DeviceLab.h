// A lab with three simulated NVRs, for the end-to-end tests of the login and settings flows: "near"
// (192.0.2.10) and "other" (192.0.2.12) in the host's subnet, reached over HTTP, and "far"
// (198.51.100.20) in a foreign subnet on the same wire, reached only by multicast. Each runs
// tovanix-nvr-sim with user "admin", password kSimPassword (passed through the environment), a
// request log and --change-address. No device has a fixed address in its configuration: it answers
// with its adapter's address, which follows a move.
#pragma once

#include "lab/LabFixture.h"

#include <filesystem>
#include <string>
#include <vector>

class DeviceLab : public LabFixture {
protected:
    static constexpr char kNearMac[] = "02:00:5e:10:00:01";
    static constexpr char kOtherMac[] = "02:00:5e:10:00:02";
    static constexpr char kFarMac[] = "02:00:5e:10:00:03";
    static constexpr char kSimPassword[] = "nvr-pass";

    // The password of "near"; a fixture may give it one too long for a multicast login.
    virtual std::string NearPassword() const { return kSimPassword; }

    void SetUp() override;
    void TearDown() override;
    // The address of the device in namespace `ns`, with prefix; `standard` unless a test moves it.
    virtual std::string DeviceCidr(const std::string& /*ns*/, const std::string& standard) const {
        return standard;
    }
    // Further configuration lines for the device in namespace `ns` ("key = value\n" each).
    virtual std::string DeviceConfig(const std::string& /*ns*/) const { return {}; }
    // Further command-line options of the simulator in namespace `ns` (a web fault, say).
    virtual std::vector<std::string> DeviceArgs(const std::string& /*ns*/) const { return {}; }

    // A further machine in namespace `ns` at `cidr`, running the simulator with `config` (one or more
    // [device] sections) as the lab's devices run: a request log, --change-address.
    void StartMachine(const std::string& ns, const std::string& cidr, const std::string& config);
    // A [device] section of the lab's brand and model, with user "admin" and the password of
    // `passwordEnv`.
    static std::string Section(const std::string& name, const std::string& mac, const std::string& tag,
                               const std::string& passwordEnv = "TOVANIX_SIM_PASS");

    // What the simulator in namespace `ns` logged: its request log, and its own output.
    std::string RequestLog(const std::string& ns) const;
    std::string Output(const std::string& ns) const;

    std::filesystem::path m_dir;

private:
    void StartDevice(const std::string& ns, const std::string& cidr, const std::string& name,
                     const std::string& mac, const std::string& tag,
                     const char* passwordEnv = "TOVANIX_SIM_PASS");
};

std::string ReadFile(const std::filesystem::path& path);

// Received datagrams of one type (four hex digits of the type bytes, e.g. "7100"), counted in a
// simulator's request log.
int CountRequests(const std::string& log, const std::string& typeHex);
// Requests of one type (e.g. "7500") that carry one device's tag (e.g. "1001"): every machine hears
// every multicast request, so the type alone does not say whom a request was for.
int CountRequestsFor(const std::string& log, const std::string& typeHex, const std::string& tagHex);
