/*
 * Checks what on this host can keep device answers from the search and words each result as a
 * finding. Diagnose() drives it: it reads the adapters, keeps the usable ones, and runs the port,
 * group, capture, reverse-path, firewall and route checks over them. Some checks feed later ones:
 * the capture result softens the reverse-path and firewall findings, and the reverse-path loop
 * decides whether a missing default route matters. KindFindings() and JudgeRuleset() work only on
 * the data passed in, so they can be called without touching the system.
 */
#include "app/diagnosis.h"

#include "base/spawn.h"
#include "discovery/CCaptureSession.h"
#include "discovery/MulticastSocket.h"
#include "discovery/adapter_kind.h"
#include "discovery/local_adapters.h"
#include "discovery/packets.h"
#include "discovery/port_holder.h"
#include "discovery/reverse_path.h"

#include <algorithm>
#include <chrono>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sstream>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace {

struct ADAPTER_STATE {
    // ReadAdapters() fills these fields by position. Two are bool and three are strings, so a
    // changed order would still compile and swap values silently.
    std::string name;
    bool up = false;
    bool multicast = false;
    std::string address;
    std::string mask;
    // All three are needed; an adapter that fails one is still reported, but the group, capture
    // and rp_filter checks leave it out.
    bool Usable() const { return up && multicast && !address.empty(); }
};

// The level stays at Ok, the default in FINDING, so a check sets it only when it has something
// else to report.
FINDING NewFinding(std::string id, std::string adapter = {}) {
    FINDING f;
    f.id = std::move(id);
    f.adapter = std::move(adapter);
    return f;
}

// The adapters as the search reads them (netlink), so the report and the search agree on which
// adapters are usable.
std::vector<ADAPTER_STATE> ReadAdapters() {
    std::vector<ADAPTER_STATE> adapters;
    for (const RAW_ADAPTER& raw : ReadPlatformAdapters())
        adapters.push_back({raw.name, raw.up, raw.multicast, raw.configuredAddress, raw.configuredMask});
    return adapters;
}

// Runs a program with a fixed argument list (no shell) and returns its standard output; false when
// it could not be run, failed or took longer than a few seconds.
bool RunForOutput(const std::vector<std::string>& args, std::string& output) {
    int pipeFds[2];
    // Close-on-exec keeps both ends out of other programs this process starts; a write end leaked
    // there would hold off the end of file that the loop below waits for.
    if (pipe2(pipeFds, O_CLOEXEC) != 0)
        return false;
    // A fixed program with a minimal (empty) environment: nothing of the user's can steer it.
    SPAWN_REQUEST request;
    request.argv = args;
    request.out = pipeFds[1];
    const pid_t pid = SpawnProgram(request);
    // The parent's copy of the write end must go, or read() would not see end of file after the
    // child exits and the loop would run into the deadline. It is closed before the pid test so
    // that a failed start releases it too.
    close(pipeFds[1]);
    if (pid < 0) {
        close(pipeFds[0]);
        return false;
    }
    // One deadline covers the whole run: output that trickles in does not extend the five seconds.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    char buffer[4096];
    for (;;) {
        // Rounded up, so a rest below a millisecond still waits: 0.4 ms left polls for 1 ms, where
        // truncation would give 0 and end the run early.
        const auto left =
            std::chrono::ceil<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now()).count();
        pollfd p{pipeFds[0], POLLIN, 0};
        // A timeout and a poll() error, an interrupting signal included, both end the run. A child
        // that dies of the kill fails the WIFEXITED test below, so its partial output is not taken
        // for a full answer.
        if (left <= 0 || poll(&p, 1, static_cast<int>(left)) <= 0) {
            kill(pid, SIGKILL);
            break;
        }
        const ssize_t n = read(pipeFds[0], buffer, sizeof buffer);
        if (n <= 0)
            break;
        output.append(buffer, static_cast<size_t>(n));
    }
    // Closed before the wait: a child still writing then gets a broken pipe instead of blocking on
    // a full one while waitpid() waits for it.
    close(pipeFds[0]);
    int status = 0;
    waitpid(pid, &status, 0);
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

// Looks in fixed places, not along PATH. An empty result means neither file can be executed, which
// Diagnose() words as not installed.
std::string NftPath() {
    for (const char* path : {"/usr/sbin/nft", "/sbin/nft"})
        if (access(path, X_OK) == 0)
            return path;
    return {};
}

// Splits at runs of white space, so the indentation of a ruleset does not matter and a blank line
// gives an empty list.
std::vector<std::string> Words(std::string_view line) {
    std::istringstream in{std::string(line)};
    std::vector<std::string> words;
    for (std::string word; in >> word;)
        words.push_back(word);
    return words;
}

// Compares whole words: "drop" is found in "counter drop" but not in "policy drop;", where the
// word is "drop;".
bool HasWord(const std::vector<std::string>& words, std::string_view word) {
    return std::find(words.begin(), words.end(), word) != words.end();
}

} // namespace

std::string_view LevelName(FindingLevel level) {
    switch (level) {
    case FindingLevel::Ok:
        return "ok";
    case FindingLevel::Warn:
        return "warn";
    case FindingLevel::Fail:
        return "fail";
    case FindingLevel::Info:
        return "info";
    }
    // Every enumerator returns above; a value outside them gets the gravest name.
    return "fail";
}

std::vector<FINDING> KindFindings(const std::vector<RAW_ADAPTER>& adapters) {
    std::vector<FINDING> findings;
    for (const RAW_ADAPTER& a : adapters) {
        // Only the address counts here, not the up and multicast flags, and all zeros is taken as
        // no address.
        if (a.address.empty() || a.address == "0.0.0.0")
            continue;
        switch (KindOf(a)) {
        case AdapterKind::Wired:
            continue;
        case AdapterKind::Wireless:
            findings.push_back(
                {"wifi", FindingLevel::Warn, a.name,
                 "Wi-Fi: access points often drop or slow multicast, so devices may answer late "
                 "or not at all",
                 "connect a cable to the recorders' network"});
            break;
        case AdapterKind::Virtual:
            findings.push_back(
                {"virtual", FindingLevel::Info, a.name,
                 DescribeKind(a) + ": requests sent there reach no recorder unless one sits behind it",
                 "to leave it out, name the adapters to search with --adapter NAME (in the "
                 "window: View > Adapters)"});
            break;
        case AdapterKind::Vlan:
            findings.push_back({"vlan", FindingLevel::Info, a.name,
                                DescribeKind(a) + ": the search reaches the devices of this VLAN", ""});
            break;
        }
    }
    return findings;
}

// Walks the text line by line: a table line sets family and table, a chain line opens a chain, its
// type line gives hook and policy, and the rules after it are weighed until one decides. The first
// chain found to drop fills `where`. An accept in another chain does not undo it, since in
// nftables a drop is final while an accept ends only its own chain.
FIREWALL_VERDICT JudgeRuleset(std::string_view ruleset) {
    FIREWALL_VERDICT verdict;
    std::string family, table, chain;
    bool inputHook = false, policyDrop = false, decided = false;
    // Settles the chain just read, then clears its state for the next. The policy counts only when
    // no rule has decided, because it applies to packets that reach the end of the chain.
    auto closeChain = [&] {
        if (inputHook && policyDrop && !decided && !verdict.drops) {
            verdict.drops = true;
            verdict.where = family + " " + table + " " + chain;
        }
        chain.clear();
        inputHook = policyDrop = decided = false;
    };
    std::istringstream in{std::string(ruleset)};
    for (std::string line; std::getline(in, line);) {
        const std::vector<std::string> words = Words(line);
        if (words.empty())
            continue;
        // "table inet filter {" has four words and gives family inet, table filter. "table filter
        // {" has three and names no family, which nft reads as ip.
        if (words[0] == "table" && words.size() >= 3) {
            family = words.size() >= 4 ? words[1] : "ip";
            table = words.size() >= 4 ? words[2] : words[1];
            continue;
        }
        if (words[0] == "chain" && words.size() >= 2) {
            // After a normal closing brace the state is already clear and this does nothing; it
            // matters when a chain starts before the last one was closed.
            closeChain();
            chain = words[1];
            continue;
        }
        // A brace seen with no chain open ends a table or a set and changes nothing.
        if (words[0] == "}") {
            if (!chain.empty())
                closeChain();
            continue;
        }
        if (chain.empty())
            continue;
        if (words[0] == "type") {
            // Only a chain attached to a hook has a type line. Others keep inputHook false, so
            // their rules are passed over below.
            inputHook = HasWord(words, "hook") && HasWord(words, "input");
            // Searched in the raw line because the policy is followed by a semicolon, as in "type
            // filter hook input priority 0; policy drop;", and HasWord() would miss it.
            policyDrop = line.find("policy drop") != std::string::npos;
            continue;
        }
        if (!inputHook || decided)
            continue;
        // Rules in order; the first that settles the answers' fate decides for this chain. A rule
        // that names other traffic (another port, an address, an interface) is passed over, as are
        // jumps, which this reading does not follow.
        const bool names14675 = line.find("dport 14675") != std::string::npos;
        const bool accepts = HasWord(words, "accept");
        const bool drops = HasWord(words, "drop") || HasWord(words, "reject");
        // True when the line holds nothing but a verdict and counters. "counter packets 12 bytes
        // 840 drop" passes word by word, while "tcp dport 22 drop" fails at "tcp" and so says
        // nothing about the answers.
        const bool unconditional = std::all_of(words.begin(), words.end(), [](const std::string& w) {
            return w == "drop" || w == "reject" || w == "counter" || w.starts_with("packets") ||
                   w.starts_with("bytes") || std::all_of(w.begin(), w.end(), ::isdigit);
        });
        // An accept for the port shields the answers from later drops and from the policy of this
        // chain. An accept for other traffic, such as "ct state established accept", decides
        // nothing.
        if (names14675 && accepts) {
            decided = true;
        } else if (drops && (names14675 || unconditional)) {
            decided = true;
            if (!verdict.drops) {
                verdict.drops = true;
                verdict.where = family + " " + table + " " + chain;
            }
        }
    }
    // Settles a chain still open when the text ends; otherwise it has no effect.
    closeChain();
    // `where` already has the form the command needs, such as "inet filter input". `insert` puts
    // the rule at the head of the chain, ahead of the drop; `add` would append it behind.
    if (verdict.drops)
        verdict.remedy = "sudo nft insert rule " + verdict.where + " udp dport " +
                         std::to_string(wipcf::kPort) + " accept";
    return verdict;
}

// Findings are appended as the checks run, so moving a block changes the order the header
// promises.
std::vector<FINDING> Diagnose() {
    std::vector<FINDING> findings;
    const std::vector<ADAPTER_STATE> adapters = ReadAdapters();
    // Points into `adapters`, which is const and lives as long as this function, so the pointers
    // stay valid.
    std::vector<const ADAPTER_STATE*> usable;
    for (const ADAPTER_STATE& a : adapters) {
        FINDING f = NewFinding("adapter", a.name);
        f.detail = std::string(a.up ? "up" : "down") + ", " +
                   (a.address.empty() ? std::string("no IPv4 address") : a.address + "/" + a.mask) + ", " +
                   (a.multicast ? "multicast" : "no multicast");
        if (a.Usable()) {
            usable.push_back(&a);
        } else {
            f.level = FindingLevel::Warn;
            f.detail += ": not used by the search";
            // Names only the first obstacle: an adapter that is down and has no address is told to
            // come up first.
            if (!a.up)
                f.remedy = "connect the adapter and bring it up: sudo ip link set " + a.name + " up";
            else if (a.address.empty())
                f.remedy = "give the adapter an IPv4 address (DHCP or static) in the recorders' network";
            else
                f.remedy = "turn multicast on: sudo ip link set " + a.name + " multicast on";
        }
        findings.push_back(f);
    }
    // The adapter name is empty because this concerns the whole machine. The group and rp_filter
    // loops then add nothing.
    if (usable.empty())
        findings.push_back(
            {"adapter", FindingLevel::Fail, "",
             "no adapter is up with an IPv4 address and multicast: the search reaches no device",
             "connect an Ethernet adapter to the recorders' network and give it an IPv4 address"});
    // The raw records are needed here, as ADAPTER_STATE keeps nothing that tells the kind.
    const std::vector<FINDING> kinds = KindFindings(ReadPlatformAdapters());
    findings.insert(findings.end(), kinds.begin(), kinds.end());

    {
        FINDING f = NewFinding("port");
        const auto port = static_cast<uint16_t>(wipcf::kPort);
        CMulticastSocket socket;
        // Looked up before Open(), so the list shows the port as it was without this check's own
        // socket.
        const std::vector<PORT_HOLDER> holders = FindUdpPortHolders(port, getpid());
        if (socket.Open(port)) {
            f.detail = "UDP port " + std::to_string(port) + " can be bound";
            if (!holders.empty()) {
                f.level = FindingLevel::Warn;
                f.detail += "; it is shared, " + DescribePortHolders(holders) +
                            ", which may take answers sent to this host";
                f.remedy = "close the other program while searching";
            }
        } else {
            f.level = FindingLevel::Fail;
            f.detail = "UDP port " + std::to_string(port) + " cannot be bound: " +
                       (holders.empty() ? std::string("reason unknown") : DescribePortHolders(holders));
            f.remedy = "close the program that holds the port, then search again";
        }
        findings.push_back(f);
    }

    for (const ADAPTER_STATE* a : usable) {
        FINDING f = NewFinding("group", a->name);
        CMulticastSocket socket;
        // Port 0 lets the system choose a free port. Joining a group does not depend on the port,
        // so this check still tells something when the protocol port is taken. Each adapter gets a
        // socket of its own, so one join cannot affect the next.
        if (socket.Open(0) && socket.JoinOn(wipcf::kGroup, a->address)) {
            f.detail = std::string("group ") + wipcf::kGroup + " joined";
        } else {
            f.level = FindingLevel::Fail;
            f.detail = std::string("group ") + wipcf::kGroup + " cannot be joined";
            f.remedy = "check that the adapter allows multicast and has a route for 224.0.0.0/4";
        }
        findings.push_back(f);
    }

    std::vector<std::string> names;
    for (const ADAPTER_STATE* a : usable)
        names.push_back(a->name);
    CCaptureSession capture;
    const std::string helper = CCaptureSession::FindHelper();
    // With no usable adapter the helper is not started, and `captures` is false.
    const bool captures = !names.empty() && capture.Start(names, helper);
    // The opened adapters and the failures are collected before Stop(); the session serves only to
    // learn them.
    const std::vector<std::string> captured = capture.OpenedAdapters();
    std::vector<std::string> failures = capture.Failures();
    capture.Stop();
    auto capturedOn = [&](const std::string& name) {
        return std::find(captured.begin(), captured.end(), name) != captured.end();
    };

    const bool defaultRoute = HasDefaultRoute();
    bool looseHides = false; // a loose filter hides answers only for want of a default route
    for (const ADAPTER_STATE* a : usable) {
        FINDING f = NewFinding("rp_filter", a->name);
        const int value = EffectiveRpFilter(a->name);
        const std::string setting =
            value < 0 ? std::string("rp_filter unknown") : "rp_filter " + std::to_string(value);
        if (!RpFilterHidesForeign(value, defaultRoute)) {
            f.detail = setting + ": answers from other subnets pass";
        } else if (capturedOn(a->name)) {
            f.detail = setting + (value == 2 ? " with no default route" : "") +
                       " drops answers from other subnets; tovanix-capture hears them anyway";
        } else {
            // Remembered for the route finding. An adapter the helper captures on does not get
            // here, so it does not make a missing default route a warning.
            looseHides = looseHides || value == 2;
            f.level = FindingLevel::Warn;
            f.detail = setting + (value == 2 ? " with no default route" : "") +
                       " drops answers from other subnets: such devices stay hidden";
            f.remedy = SetcapCommand() + "   (or: " + SysctlCommand(a->name) + ")";
        }
        findings.push_back(f);
    }

    {
        FINDING f = NewFinding("capture");
        if (helper.empty()) {
            f.level = FindingLevel::Warn;
            f.detail = "tovanix-capture is not installed: answers that the kernel drops cannot be heard";
            f.remedy = "install tovanix-capture beside tovanix-cli or in ../libexec/tovanix/";
        } else if (captures) {
            std::string on;
            for (const std::string& name : captured)
                on += (on.empty() ? "" : ", ") + name;
            f.detail = helper + " captures on " + on;
            // `names` is what Start() was asked for: with three usable adapters and two opened,
            // the finding turns to Warn.
            if (captured.size() < names.size()) {
                f.level = FindingLevel::Warn;
                f.detail += "; not on the others";
            }
        } else {
            // Only the first failure is quoted, and the list may be empty, so it is tested before
            // front().
            f.level = FindingLevel::Warn;
            f.detail =
                helper + " cannot capture" + (failures.empty() ? std::string() : ": " + failures.front());
            f.remedy = SetcapCommand();
        }
        findings.push_back(f);
    }

    {
        FINDING f = NewFinding("firewall");
        const std::string nft = NftPath();
        std::string ruleset;
        if (nft.empty()) {
            f.detail = "nftables is not installed; no input rules are read";
        } else if (geteuid() != 0 || !RunForOutput({nft, "list", "ruleset"}, ruleset)) {
            // Reached both without root and when the listing fails. The user id is tested first,
            // so nft is not started for an ordinary user.
            f.level = FindingLevel::Warn;
            f.detail = "unknown, needs root";
            f.remedy = "sudo tovanix-cli doctor";
        } else if (const FIREWALL_VERDICT verdict = JudgeRuleset(ruleset); !verdict.drops) {
            f.detail = "the nftables input rules let the answers in";
        } else if (captures) {
            // A working capture lowers the same verdict from Fail to Warn, since the answers are
            // still heard.
            f.level = FindingLevel::Warn;
            f.detail = "the nftables input chain " + verdict.where +
                       " drops the answers; tovanix-capture hears them anyway";
            f.remedy = verdict.remedy;
        } else {
            f.level = FindingLevel::Fail;
            f.detail = "the nftables input chain " + verdict.where + " drops the answers: no device can show";
            f.remedy = verdict.remedy;
        }
        findings.push_back(f);
    }

    {
        FINDING f = NewFinding("route");
        if (defaultRoute) {
            f.detail = "a default route is set";
        } else if (looseHides) {
            f.level = FindingLevel::Warn;
            f.detail = "no default route: loose reverse-path filtering drops answers from other subnets";
            f.remedy = "see rp_filter";
        } else {
            // No default route is not a problem in itself, so the level stays Ok unless a loose
            // filter hides answers for want of one.
            f.detail = "no default route";
        }
        findings.push_back(f);
    }
    return findings;
}
