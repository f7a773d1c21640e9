/*
 * Builds a network lab out of namespaces through lab.sh, runs programs inside it and takes it down
 * again. Up must come first, then AddDevice for each namespace, then Run or Start; the WaitFor
 * functions poll until a started program is ready. Three pieces of state say what is left to undo:
 * the started pids, whether the lab is up, and the descriptor of the thread's original namespace.
 * Down works through them and can be called again without harm, as the destructor does.
 */
#include "lab/Lab.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <fcntl.h>
#include <fstream>
#include <functional>
#include <sched.h>
#include <sstream>
#include <thread>
#include <unistd.h>
#include <utility>

namespace {

// Lab scripts finish in well under a second; the bound only keeps a hung `ip` from hanging a test.
constexpr int kScriptTimeoutMs = 60000;

// A variable that is set but empty counts as unset.
std::string EnvOr(const char* name, const char* fallback) {
    const char* value = std::getenv(name);
    return value != nullptr && *value != '\0' ? value : fallback;
}

// The condition is tried before the deadline is checked, so even a timeout of 0 gives one attempt.
// A slow attempt can carry the wait past the deadline, since it is not interrupted.
bool PollFor(const std::function<bool()>& ready, int timeoutMs) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    for (;;) {
        if (ready())
            return true;
        if (std::chrono::steady_clock::now() >= deadline)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
}

} // namespace

Lab::Lab(std::string name) : m_name(std::move(name)) {}

Lab::~Lab() {
    Down();
}

bool Lab::IsRoot() {
    return geteuid() == 0;
}

// The pid keeps test processes apart and the counter keeps labs within one process apart. Both are
// written in hex: pid 4660 with counter 10 gives t1234xa.
std::string Lab::UniqueName() {
    static std::atomic<unsigned> counter{0};
    std::ostringstream name;
    name << 't' << std::hex << getpid() << 'x' << counter++;
    return name.str();
}

std::string Lab::BinDir() {
    return EnvOr("TOVANIX_BIN_DIR", TOVANIX_LAB_BIN_DIR);
}

std::string Lab::SourceDir() {
    return EnvOr("TOVANIX_SOURCE_DIR", TOVANIX_LAB_SOURCE_DIR);
}

std::vector<std::string> Lab::ReadLines(const std::string& path) {
    std::ifstream in(path);
    std::vector<std::string> lines;
    for (std::string line; std::getline(in, line);)
        lines.push_back(line);
    return lines;
}

// For lab t1234x0 and short name near this gives tvxlab-t1234x0-near. The script gets the two
// parts separately and has to form the same name.
std::string Lab::Namespace(const std::string& shortName) const {
    return "tvxlab-" + m_name + "-" + shortName;
}

Lab::Result Lab::Script(const std::vector<std::string>& args) {
    std::vector<std::string> argv{"bash", SourceDir() + "/tests/lab/lab.sh"};
    argv.insert(argv.end(), args.begin(), args.end());
    Result result = RunProcess(argv, kScriptTimeoutMs);
    // A success does not clear m_lastError, so it is meaningful only right after a call that
    // failed.
    if (result.exitCode != 0)
        m_lastError = result.timedOut ? "lab.sh timed out" : result.err;
    return result;
}

bool Lab::Up(const Options& options) {
    std::vector<std::string> args{"up", m_name, "--owner", std::to_string(getpid())};
    if (options.twoHostAdapters)
        args.emplace_back("--two-host-adapters");
    if (options.twoSegments)
        args.emplace_back("--two-segments");
    args.insert(args.end(), {"--rp-filter", std::to_string(options.rpFilter)});
    if (options.defaultRoute)
        args.emplace_back("--default-route");
    // Labs left behind by test processes that crashed would otherwise pile up.
    Script({"down-all", "--stale"});
    m_up = true; // a half-built lab is still torn down
    return Script(args).exitCode == 0;
}

void Lab::Down() {
    // The thread goes back to its original namespace first, so that the cleanup is not run from
    // inside the lab.
    LeaveNamespace();
    // Programs are stopped last-started first. Stop removes the pid from the list whatever comes
    // of it, so the loop ends.
    while (!m_started.empty())
        Stop(m_started.back(), 1000);
    if (m_up) {
        Script({"down", m_name});
        m_up = false;
    }
}

bool Lab::AddDevice(const std::string& name, const std::string& cidr, char segment,
                    const std::string& gateway) {
    std::vector<std::string> args{"add-device-ns", m_name, name, cidr, "--segment", std::string(1, segment)};
    if (!gateway.empty()) {
        args.emplace_back("--gateway");
        args.push_back(gateway);
    }
    return Script(args).exitCode == 0;
}

// Waits for the command and returns its output, unlike Start, which leaves it running and records
// its pid for Down.
Lab::Result Lab::Run(const std::string& ns, const std::vector<std::string>& argv, int timeoutMs) {
    std::vector<std::string> full{"ip", "netns", "exec", Namespace(ns)};
    full.insert(full.end(), argv.begin(), argv.end());
    return RunProcess(full, timeoutMs);
}

pid_t Lab::Start(const std::string& ns, const std::vector<std::string>& argv, const std::string& logPath) {
    // `ip netns exec` replaces itself with the command, so the pid is the command's own.
    std::vector<std::string> full{"ip", "netns", "exec", Namespace(ns)};
    full.insert(full.end(), argv.begin(), argv.end());
    const pid_t pid = StartProcess(full, logPath);
    // A failed start is not recorded, as Down would otherwise try to stop a pid that names no
    // process of this lab.
    if (pid > 0)
        m_started.push_back(pid);
    return pid;
}

int Lab::Stop(pid_t pid, int graceMs) {
    const auto it = std::find(m_started.begin(), m_started.end(), pid);
    if (it == m_started.end())
        return -1;
    // The pid is forgotten once it is being stopped, because the system may give the number to
    // another process afterwards. A second Stop then returns -1 and signals nobody.
    m_started.erase(it);
    return StopProcess(pid, graceMs);
}

bool Lab::WaitExit(pid_t pid, int timeoutMs, int& exitCode) {
    const auto it = std::find(m_started.begin(), m_started.end(), pid);
    // An unknown pid is turned away without waiting. After a timeout the pid stays in the list, so
    // Down still stops the program.
    if (it == m_started.end() || !WaitProcess(pid, timeoutMs, exitCode))
        return false;
    m_started.erase(it);
    return true;
}

bool Lab::WaitForGroup(const std::string& ns, const std::string& group, int timeoutMs) {
    return PollFor(
        [&] {
            const Result r = RunProcess({"ip", "-n", Namespace(ns), "maddr", "show"}, 5000);
            std::istringstream lines(r.out);
            std::string family;
            std::string address;
            for (std::string line; std::getline(lines, line);) {
                std::istringstream words(line);
                if (words >> family >> address && family == "inet" && address == group)
                    return true;
            }
            return false;
        },
        timeoutMs);
}

bool Lab::WaitForUdpPort(const std::string& ns, int port, int timeoutMs) {
    return PollFor(
        [&] {
            // The H option drops the header line, so any output at all means that a socket is
            // bound to the port.
            return !Run(ns, {"ss", "-Hlun", "sport = :" + std::to_string(port)}, 5000).out.empty();
        },
        timeoutMs);
}

bool Lab::WaitForTcpListen(const std::string& ns, int port, int timeoutMs) {
    return PollFor(
        [&] {
            return !Run(ns, {"ss", "-Hltn", "sport = :" + std::to_string(port)}, 5000).out.empty();
        },
        timeoutMs);
}

// Moves just the calling thread; other threads already running stay where they are. LeaveNamespace
// must therefore be called on the same thread. Entering twice is refused, since there is room for
// one way back.
bool Lab::EnterNamespace(const std::string& ns) {
    if (m_originalNetns >= 0)
        return false;
    // Opened before the switch, as it is the only way back. The close-on-exec flag keeps the
    // descriptor out of programs started later.
    const int original = open("/proc/thread-self/ns/net", O_RDONLY | O_CLOEXEC);
    if (original < 0)
        return false;
    const std::string path = "/run/netns/" + Namespace(ns);
    const int target = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (target < 0) {
        close(original);
        return false;
    }
    const bool entered = setns(target, CLONE_NEWNET) == 0;
    // The thread stays in the namespace without this descriptor, so it can be closed whether or
    // not the switch worked.
    close(target);
    if (!entered) {
        close(original);
        return false;
    }
    // Set only after a successful switch, so a value of 0 or more means that the thread is inside
    // a lab namespace.
    m_originalNetns = original;
    return true;
}

void Lab::LeaveNamespace() {
    // Does nothing if no namespace was entered, which lets Down call it unconditionally.
    if (m_originalNetns < 0)
        return;
    setns(m_originalNetns, CLONE_NEWNET);
    close(m_originalNetns);
    m_originalNetns = -1;
}
