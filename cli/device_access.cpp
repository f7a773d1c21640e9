#include "cli/device_access.h"

#include <termios.h>
#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <mutex>
#include <thread>

#include "app/strings.h"
#include "app/trace.h"
#include "app/device_flows.h"
#include "cli/commands.h"
#include "commands/CBCMulticastAuth.h"
#include "commands/ICommandObserver.h"
#include "discovery/CBCMulticastSearch.h"
#include "discovery/text.h"

namespace {

// Collects the devices of a pass the way the main window lists them: one row per MAC text.
class CPassObserver : public IObserver {
public:
    CPassObserver(CDeviceTable& table, std::vector<LISTED_DEVICE>& rows) : m_table(table), m_rows(rows) {}

    // Called on the search's workers one at a time; the rows are read after the pass has ended.
    void Notify(DEVICE_RECORD record) override {
        const std::u16string key = record.GetMac();
        m_table.Merge(key, record);
        for (auto& row : m_rows) {
            if (row.mac == key) {
                row.ip = record.strIp;
                return;
            }
        }
        m_rows.push_back({record.strIp, key});
    }

private:
    CDeviceTable& m_table;
    std::vector<LISTED_DEVICE>& m_rows;
};

// Waits for the authentication command's answer on behalf of the CLI's main thread.
class CAuthWaiter : public ICommandObserver {
public:
    void OnAuthResult(DEVICE_RECORD, int32_t result) override {
        std::lock_guard lock(m_mutex);
        m_accepted = (result & 0xFF) == 1;
        m_done.notify_all();
    }
    void StartSearch() override {}
    void WaitPumpingMessages(int ms) override { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); }

    // The answer, or nothing once the command's workers ended without one.
    std::optional<bool> Wait(const CBCMulticastAuth& command) {
        std::unique_lock lock(m_mutex);
        while (!m_accepted && command.GetThreadCount() > 0)
            m_done.wait_for(lock, std::chrono::milliseconds(100));
        return m_accepted;
    }

private:
    std::mutex m_mutex;
    std::condition_variable m_done;
    std::optional<bool> m_accepted;
};

std::optional<std::u16string> PromptWithoutEcho() {
    termios old{};
    if (tcgetattr(STDIN_FILENO, &old) != 0)
        return std::nullopt;
    termios silent = old;
    silent.c_lflag &= ~static_cast<tcflag_t>(ECHO);
    std::fprintf(stderr, "Password: ");
    std::fflush(stderr);
    tcsetattr(STDIN_FILENO, TCSAFLUSH, &silent);
    std::string line;
    const bool ok = static_cast<bool>(std::getline(std::cin, line));
    tcsetattr(STDIN_FILENO, TCSAFLUSH, &old);
    std::fprintf(stderr, "\n");
    if (!ok)
        return std::nullopt;
    return Utf8ToUtf16(line);
}

} // namespace

void AddDeviceOptions(CLI::App& cmd, DEVICE_OPTIONS& options) {
    cmd.add_option("--mac", options.mac, "MAC address text of the device, exactly as the search lists it")
        ->required();
    cmd.add_option("--user", options.user, "User name on the device")->required();
    cmd.add_flag("--password-stdin", options.passwordStdin,
                 "Read the password from the first line of standard input (else TOVANIX_PASSWORD, else a "
                 "prompt on the terminal)");
    cmd.add_option("--seconds", options.seconds, "Length of the search pass that finds the device")
        ->check(CLI::Range(1, 3600))
        ->capture_default_str();
    cmd.add_option("--brand", options.brands, "Brand filter of the search; repeatable; replaces Brand.ini");
    cmd.add_flag("--verbose", options.verbose, "Trace every search reply on stderr");
}

CDevicePass::CDevicePass(const DEVICE_OPTIONS& options) : m_options(options) {
    m_context.LoadBrands();
    if (!options.brands.empty()) {
        m_context.m_brands.clear();
        for (const auto& brand : options.brands)
            m_context.AddBrand(Utf8ToUtf16(brand));
    }
    EnableTrace(options.verbose);
}

void CDevicePass::Search() {
    m_rows.clear();
    CPassObserver observer(*m_context.m_pDeviceTable, m_rows);
    CBCMulticastSearch search;
    search.SetBrandList(m_context.m_brands);
    search.SetPassLength(std::chrono::seconds(m_options.seconds));
    if (m_options.verbose)
        search.SetTraceSink([](const std::u16string& line) { Trace(line); });
    search.AddObserver(&observer);
    if (!search.Start())
        return;
    while (search.GetThreadCount() > 0)
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
}

DEVICE_RECORD* CDevicePass::Select(const std::u16string& mac) {
    m_context.m_selectedKey = mac;
    m_context.m_pCurrentDevice = nullptr;
    DEVICE_RECORD* record = nullptr;
    if (!m_context.m_pDeviceTable->Find(mac, record))
        return nullptr;
    m_context.m_pCurrentDevice = record;
    return record;
}

std::vector<LISTED_DEVICE> CDevicePass::Rows() const { return m_rows; }

bool CDevicePass::SameSubnet() const {
    int32_t local[4] = {-1, -1, -1, -1};
    GetLocalAddressOctets(local);
    if (!m_context.m_pCurrentDevice)
        return false;
    return SharesFirstThree(AddressNumbers(m_context.m_pCurrentDevice->strIp), {local[0], local[1], local[2]});
}

std::optional<std::u16string> ReadPassword(bool fromStdin) {
    if (fromStdin) {
        std::string line;
        if (!std::getline(std::cin, line))
            return std::nullopt;
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        return Utf8ToUtf16(line);
    }
    if (const char* env = std::getenv("TOVANIX_PASSWORD"))
        return Utf8ToUtf16(env);
    if (isatty(STDIN_FILENO))
        return PromptWithoutEcho();
    return std::nullopt;
}

LoginResult RunLoginFlow(CAppContext& context, DEVICE_RECORD& device, const std::u16string& user,
                         const std::u16string& password) {
    switch (RunWebLogin(device, device.MakeWebUrl(), user, password)) {
    case LoginOutcome::LoggedIn:
        return LoginResult::Accepted;
    case LoginOutcome::Rejected:
        return LoginResult::Rejected;
    case LoginOutcome::NeedsMulticast:
        break;
    }
    CAuthWaiter waiter;
    CBCMulticastAuth auth;
    auth.SetContext(&context);
    auth.AddObserver(&waiter);
    if (!auth.Start())
        return LoginResult::NoAnswer;
    const std::optional<bool> accepted = waiter.Wait(auth);
    auth.Stop();
    auth.RemoveObserver(&waiter);
    if (!accepted)
        return LoginResult::NoAnswer;
    return *accepted ? LoginResult::Accepted : LoginResult::Rejected;
}

int PrepareDevice(const DEVICE_OPTIONS& options, CDevicePass& pass, std::u16string& password,
                  DEVICE_RECORD*& device) {
    const auto typed = ReadPassword(options.passwordStdin);
    if (!typed) {
        std::fprintf(stderr, "tovanix-cli: no password: use --password-stdin or TOVANIX_PASSWORD\n");
        return kExitUsage;
    }
    password = *typed;
    pass.Search();
    device = pass.Select(Utf8ToUtf16(options.mac));
    if (!device) {
        std::fprintf(stderr, "tovanix-cli: no device with MAC %s answered the search\n", options.mac.c_str());
        return kExitNotFound;
    }
    return kExitOk;
}

std::string Message(uint16_t id) { return Utf16ToUtf8(LoadStringW(id)); }
