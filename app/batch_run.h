// Running a batch: every device of the plan goes through its own Setting flow (login, read or
// proposal, the chosen write path), with one user name and password for the whole batch, and one
// search pass then confirms each device.
//
// A command reply names no device: only its sender tells devices apart, and a web request cannot
// choose between two devices at one address. So devices whose current address is shared with another
// device of the pass go by multicast, one at a time for each shared address; the others run in
// parallel, web devices at most kWebTogether at once, multicast ones together (each reply matched to
// its device by sender). Cancel starts no further device and lets the running ones finish or time out.
#pragma once

#include "app/CSettingFlow.h"
#include "app/batch_plan.h"
#include "app/pass_answers.h"
#include "discovery/DEVICE_RECORD.h"

#include <atomic>
#include <cstddef>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

// NotSent: the journal could not record the change, so it was not sent.
enum class BatchState { Pending, Confirmed, NotSeen, Refused, LoginFailed, NoAnswer, Cancelled, NotSent };
// "confirmed", "not-seen", "refused", "login-failed", "no-answer", "cancelled", "not-sent" ("pending"
// before the end).
const char* BatchStateName(BatchState state);

struct BATCH_DEVICE {
    BATCH_ENTRY entry;
    DEVICE_RECORD record; // as the pass found it
    bool found = false;   // the pass saw the device
    std::u16string oldIp;
    std::u16string newIp; // the planned address; for DHCP the one it was seen at afterwards
    bool web = false;     // the path planned, then the path taken
    bool shared = false;  // another device of the pass answered with the same address
    bool written = false; // the device took the settings; the confirming pass decides the rest
    BatchState state = BatchState::Pending;
    ApplyCheck check = ApplyCheck::Ok; // the rule that refused it
    std::string detail;                // what happened, for the message (English, technical)
    std::string journalId;             // the change's journal entry, once it was sent
};

class CBatchRun {
public:
    static constexpr size_t kWebTogether = 8;
    // Multicast commands run together, each with its own socket; the bound keeps a batch of
    // hundreds from holding hundreds of sockets and capture helpers at once.
    static constexpr size_t kMulticastTogether = 32;

    struct SETUP {
        std::u16string user;
        std::u16string password;
        CSettingFlow::CommandFactory makeAuthCommand;
        CSettingFlow::CommandFactory makeNetworkCommand;
        std::function<std::vector<RAW_ADAPTER>()> readAdapters;
        // The device (as the pass found it) is in this computer's subnet.
        std::function<bool(const DEVICE_RECORD& device)> sameSubnet;
        // The answers of the pass, against which each multicast command is checked.
        std::function<std::vector<PASS_ANSWER>()> passAnswers;
        // One search pass after the writes: the devices seen (address and MAC).
        std::function<std::vector<LISTED_DEVICE>()> confirmPass;
        // A device's state changed (from the batch's threads, one call at a time).
        std::function<void(size_t index, const BATCH_DEVICE& device)> progress;
    };

    // The devices of the plan, matched to the pass's records by MAC; rules A to D checked against the
    // pass. Refused and not found devices are settled here and never started. A MAC that several
    // devices answered with is refused whatever the path (it does not say which is meant), and a
    // device planned for multicast whose command other answers could take too is refused.
    static std::vector<BATCH_DEVICE> Prepare(const std::vector<BATCH_ENTRY>& plan,
                                             const std::vector<DEVICE_RECORD>& pass,
                                             const std::function<bool(const DEVICE_RECORD&)>& sameSubnet,
                                             const std::vector<PASS_ANSWER>& answers = {});

    CBatchRun(SETUP setup, std::vector<BATCH_DEVICE> devices);
    ~CBatchRun();
    CBatchRun(const CBatchRun&) = delete;
    CBatchRun& operator=(const CBatchRun&) = delete;

    // Runs the batch to its end on the calling thread (it starts and joins its own workers), then
    // the confirming pass. Every device ends in one state.
    void Run();
    // From any thread: no further device starts; the running ones finish or time out.
    void Cancel();
    // From any thread, when nobody waits for the results any more (the window closes): Cancel, and
    // the running devices stop at once: web requests end, logins and commands stop listening, and
    // no confirming pass runs. Run returns within about a second.
    void Abort();
    bool IsCancelled() const { return m_bCancelled; }
    bool IsAborted() const { return m_bAborted; }

    const std::vector<BATCH_DEVICE>& Devices() const { return m_devices; }

private:
    void RunDevice(size_t index);
    void RunLane(std::vector<size_t> queue, size_t workers);
    void Settle(size_t index, BatchState state, std::string detail);
    void Report(size_t index);
    void Confirm();

    SETUP m_setup;
    std::vector<BATCH_DEVICE> m_devices;
    std::atomic<bool> m_bCancelled{false};
    std::atomic<bool> m_bAborted{false};
    std::mutex m_lock; // guards m_devices and m_running while workers run, and serialises progress calls
    // The flows and network commands of the devices running now, for Abort.
    struct RUNNING {
        CSettingFlow* flow = nullptr;
        std::shared_ptr<IDeviceCommand> network;
    };
    std::map<size_t, RUNNING> m_running;
};
