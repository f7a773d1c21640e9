// What the device subcommands of tovanix-cli share: finding the device by a search pass, reading
// the password without putting it on the command line, and the login flow of the Login dialog.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include <CLI/CLI.hpp>

#include "app/CAppContext.h"
#include "app/network_settings.h"

// Options every device subcommand takes.
struct DEVICE_OPTIONS {
    std::string mac;
    std::string user;
    bool passwordStdin = false;
    int seconds = 6;
    std::vector<std::string> brands;
    bool verbose = false;
};
void AddDeviceOptions(CLI::App& cmd, DEVICE_OPTIONS& options);

// A search pass's devices: the context's table plus the rows in order of arrival.
class CDevicePass {
public:
    explicit CDevicePass(const DEVICE_OPTIONS& options);

    // Runs one search pass, merging every device into the table as the main window does.
    void Search();
    // The table's record for the MAC, made the context's current device; null when not found.
    DEVICE_RECORD* Select(const std::u16string& mac);
    // The listed devices (IP and MAC of every row), as the duplicate-address check reads them.
    std::vector<LISTED_DEVICE> Rows() const;
    // The selected device shares the first three numbers of this computer's address.
    bool SameSubnet() const;

    CAppContext& Context() { return m_context; }

private:
    const DEVICE_OPTIONS& m_options;
    CAppContext m_context;
    std::vector<LISTED_DEVICE> m_rows;
};

// The password from standard input (--password-stdin, first line), TOVANIX_PASSWORD, or a prompt
// without echo on a terminal. Nothing when none of these is available.
std::optional<std::u16string> ReadPassword(bool fromStdin);

enum class LoginResult { Accepted, Rejected, NoAnswer };
// The Login dialog's flow: the web login first; a device that does not settle it over HTTP is asked
// by the multicast authentication command, whose answer is awaited (up to its listening period).
LoginResult RunLoginFlow(CAppContext& context, DEVICE_RECORD& device, const std::u16string& user,
                         const std::u16string& password);

// Reads the password, runs the search pass and selects the device with the MAC of the options.
// kExitOk when ready; otherwise the exit code, after a message on stderr.
int PrepareDevice(const DEVICE_OPTIONS& options, CDevicePass& pass, std::u16string& password,
                  DEVICE_RECORD*& device);

// A message of the string table in the CLI's language (English), for stderr.
std::string Message(uint16_t id);
