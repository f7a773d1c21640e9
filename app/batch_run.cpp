/*
 * Takes a plan of address changes through to a final state for each device. Prepare matches the
 * plan to the records of a search pass and settles the devices that cannot run. Run sorts the
 * pending ones into lanes, whose threads take them one by one through RunDevice: login, choice of
 * path, write. RunDevice settles failures itself and leaves a successful write only marked as
 * written; once the lanes are joined, Confirm turns that mark into Confirmed or NotSeen. While
 * threads run, m_lock guards the device list and the running flows, and the atomic flags carry
 * Cancel and Abort to them.
 */
#include "app/batch_run.h"

#include "app/device_selector.h"
#include "base/text.h"
#include "commands/CMulticastCommand.h"
#include "commands/ICommandObserver.h"
#include "web/cgi_codes.h"

#include <chrono>
#include <condition_variable>
#include <map>
#include <memory>
#include <thread>

namespace {

// Watches one device's network command: its answer is all the batch needs (the searches a window
// runs after an answer are replaced by the batch's one confirming pass). Any answer counts: a
// rejection is not told apart from an acceptance.
class CAnswerWatch : public ICommandObserver {
public:
    void OnAnswer(const DEVICE_RECORD&, bool) override {
        std::lock_guard lock(m_mutex);
        m_bAnswered = true;
        m_done.notify_all();
    }
    void OnRunEnded(bool lastRun) override {
        std::lock_guard lock(m_mutex);
        // Sticky: the end of a run that is not the last neither sets the flag nor clears it.
        m_bEnded = m_bEnded || lastRun;
        m_done.notify_all();
    }

    // True once the device answered; false when the command's listening ended without an answer.
    // The deadline covers a command that never says its listening has ended.
    bool Wait() {
        std::unique_lock lock(m_mutex);
        const auto deadline =
            std::chrono::steady_clock::now() + CMulticastCommand::ListenPeriod() + std::chrono::seconds(2);
        // The predicate is tested before sleeping, so an answer that came between sending the
        // command and this call is not missed.
        m_done.wait_until(lock, deadline, [this] { return m_bAnswered || m_bEnded; });
        // An answer wins over an end: with both flags set the result is true.
        return m_bAnswered;
    }

private:
    std::mutex m_mutex;
    std::condition_variable m_done;
    bool m_bAnswered = false;
    bool m_bEnded = false;
};

} // namespace

const char* BatchStateName(BatchState state) {
    switch (state) {
    case BatchState::Pending:
        return "pending";
    case BatchState::Confirmed:
        return "confirmed";
    case BatchState::NotSeen:
        return "not-seen";
    case BatchState::Refused:
        return "refused";
    case BatchState::LoginFailed:
        return "login-failed";
    case BatchState::NoAnswer:
        return "no-answer";
    case BatchState::Cancelled:
        return "cancelled";
    case BatchState::NotSent:
        return "not-sent";
    }
    // Reached only by a value outside the enumerators. The switch has no default, so a compiler
    // can still warn when a new state lacks its case.
    return "pending";
}

// Returns one device per plan entry in plan order, so one index serves the plan, the checks and
// the result. Kept entries are not told apart here and would be handled as static ones, so the
// plan should hold only entries that change something, as PlannedChanges gives them.
std::vector<BATCH_DEVICE> CBatchRun::Prepare(const std::vector<BATCH_ENTRY>& plan,
                                             const std::vector<DEVICE_RECORD>& pass,
                                             const std::function<bool(const DEVICE_RECORD&)>& sameSubnet,
                                             const std::vector<PASS_ANSWER>& answers) {
    std::vector<LISTED_DEVICE> rows;
    std::map<std::u16string, int> atAddress;
    for (const auto& record : pass) {
        rows.push_back({record.strIp, record.GetMac()});
        ++atAddress[record.strIp];
    }
    const std::vector<ApplyCheck> checks = CheckPlan(plan, rows);
    std::vector<BATCH_DEVICE> devices;
    for (size_t i = 0; i < plan.size(); ++i) {
        BATCH_DEVICE device;
        device.entry = plan[i];
        device.check = checks[i];
        // Stays empty for DHCP until Confirm fills in the address the device was seen at.
        if (!plan[i].dhcp)
            device.newIp = AsciiToUtf16(FormatOctets(plan[i].ip));
        for (const auto& record : pass) {
            if (SameMacText(record.GetMac(), plan[i].mac)) {
                device.record = record;
                device.found = true;
                break;
            }
        }
        if (!device.found) {
            // Takes precedence over a failed rule: a device that was not found ends as NoAnswer
            // even when its check is not Ok.
            device.state = BatchState::NoAnswer;
            device.detail = "not found in the search";
        } else {
            device.oldIp = device.record.strIp;
            device.shared = atAddress[device.oldIp] > 1;
            // An empty sameSubnet function counts as "not in the subnet" and plans multicast. A
            // DHCP entry has no new address to weigh, so being reachable is enough for the web
            // path.
            device.web = !device.shared && sameSubnet && sameSubnet(device.record) &&
                         (plan[i].dhcp || ChooseWebPath(true, plan[i].ip, device.record.IpOctets()));
            const MULTICAST_REFUSAL refusal = CheckMulticastTarget(answers, device.record);
            // A rule that already failed keeps its place as the reason. SharedMac refuses on
            // either path; another danger refuses only a device planned for multicast.
            if (device.check == ApplyCheck::Ok &&
                (refusal.danger == MulticastDanger::SharedMac || (refusal && !device.web))) {
                device.check = ApplyCheck::MulticastRefused;
                device.detail = DescribeRefusal(refusal);
            }
            // Tested after the multicast check, which may just have changed the result from Ok.
            if (device.check != ApplyCheck::Ok)
                device.state = BatchState::Refused;
        }
        devices.push_back(device);
    }
    return devices;
}

CBatchRun::CBatchRun(SETUP setup, std::vector<BATCH_DEVICE> devices)
    : m_setup(std::move(setup)), m_devices(std::move(devices)) {}

// Joins nothing: Run joins its own threads before it returns, so the object must outlive a Run on
// another thread.
CBatchRun::~CBatchRun() {
    Cancel();
}

void CBatchRun::Cancel() {
    m_bCancelled = true;
}

// The flags are set before the lock is taken. RunDevice registers its flow and its command under
// the same lock and then reads m_bAborted, so each is either found in the map here or stopped by
// RunDevice itself.
void CBatchRun::Abort() {
    m_bAborted = true;
    m_bCancelled = true;
    std::lock_guard lock(m_lock);
    for (const auto& [index, running] : m_running) {
        running.flow->Cancel();
        if (running.network)
            running.network->Stop();
    }
}

// The progress callback runs under m_lock, which is not recursive: calling Abort from it would
// deadlock, while Cancel takes no lock. The device is passed by reference to the live entry, so a
// receiver that needs it later must copy it.
void CBatchRun::Report(size_t index) {
    // Called with m_lock held.
    if (m_setup.progress)
        m_setup.progress(index, m_devices[index]);
}

// Takes m_lock itself, so a caller must have released it.
void CBatchRun::Settle(size_t index, BatchState state, std::string detail) {
    std::lock_guard lock(m_lock);
    m_devices[index].state = state;
    m_devices[index].detail = std::move(detail);
    Report(index);
}

// Every early return has settled the device. The path that reaches the end leaves the state
// Pending with written set, for Confirm to decide.
void CBatchRun::RunDevice(size_t index) {
    BATCH_DEVICE device;
    {
        // Works on a copy, so the slow login and write run without the lock; changes others must
        // see go to m_devices.
        std::lock_guard lock(m_lock);
        device = m_devices[index];
    }
    if (m_bCancelled) {
        Settle(index, BatchState::Cancelled, "cancelled before it started");
        return;
    }
    // The watch and the network pointer are declared before the flow, which refers to both, so
    // they are destroyed after it.
    CAnswerWatch watch;
    std::shared_ptr<IDeviceCommand> network;
    CSettingFlow::SETUP setup;
    setup.device = device.record;
    setup.sameSubnet = !device.shared && m_setup.sameSubnet && m_setup.sameSubnet(device.record);
    setup.passAnswers = m_setup.passAnswers;
    setup.multicastOnly = device.shared;
    setup.makeAuthCommand = m_setup.makeAuthCommand;
    setup.makeNetworkCommand = [this, index, &network,
                                make = m_setup.makeNetworkCommand]() -> std::shared_ptr<IDeviceCommand> {
        std::shared_ptr<IDeviceCommand> command = make ? make() : nullptr;
        // Kept twice: here for waiting and removing the observer, and in m_running for Abort.
        network = command;
        std::lock_guard lock(m_lock);
        m_running[index].network = command;
        // An Abort that has already gone through the map did not see this command, so it is
        // stopped here.
        if (command && m_bAborted)
            command->Stop();
        return command;
    };
    setup.networkWatch = &watch;
    setup.readAdapters = m_setup.readAdapters;
    CSettingFlow flow(std::move(setup));
    // Known to Abort while it runs; forgotten before the flow goes.
    struct Registration {
        CBatchRun& run;
        size_t index;
        // Declared after the flow, so it runs first. The lock waits for an Abort that is just
        // calling into the flow; after the erase none can reach the pointer.
        ~Registration() {
            std::lock_guard lock(run.m_lock);
            run.m_running.erase(index);
        }
    } registration{*this, index};
    {
        std::lock_guard lock(m_lock);
        m_running[index].flow = &flow;
        if (m_bAborted)
            flow.Cancel();
    }

    switch (flow.LoginAndWait(m_setup.user, m_setup.password)) {
    case CSettingFlow::Answer::Accepted:
        break;
    case CSettingFlow::Answer::Rejected:
        Settle(index, BatchState::LoginFailed, "the device refused the user name or password");
        return;
    case CSettingFlow::Answer::None:
        if (const MULTICAST_REFUSAL refusal = flow.MulticastRefusal()) {
            // The web login did not settle it, and a multicast login could reach other devices.
            {
                // A scope of its own, because Settle locks the same mutex.
                std::lock_guard lock(m_lock);
                m_devices[index].check = ApplyCheck::MulticastRefused;
            }
            Settle(index, BatchState::Refused, DescribeRefusal(refusal));
            return;
        }
        Settle(index, BatchState::NoAnswer, "the device did not answer the login");
        return;
    }

    const SETTINGS_OPENING opening = flow.Open();
    NETWORK_VALUES values;
    values.dhcp = device.entry.dhcp;
    // A plan entry has no host name, so the one from the opening is sent along with the new
    // addresses.
    values.hostName = opening.hostName;
    if (device.entry.dhcp) {
        // What the dialog would show: the device's own address, which chooses the path.
        values.ip = device.record.IpOctets();
    } else {
        values.ip = device.entry.ip;
        values.mask = device.entry.mask;
        values.gateway = device.entry.gateway;
        values.dns1 = device.entry.dns1;
        values.dns2 = device.entry.dns2;
    }
    // The path is chosen again from the reference address of the opening, so it can differ from
    // the one Prepare planned; the stored flag then follows.
    const bool web = flow.ChoosesWebPath(values, opening.reference);
    {
        std::lock_guard lock(m_lock);
        m_devices[index].web = web;
    }
    const auto notRecorded = [&] {
        Settle(index, BatchState::NotSent, "not sent: the journal cannot record it: " + flow.JournalError());
    };
    if (web) {
        const WEB_APPLY_RESULT result = flow.ApplyWeb(values);
        // The specific failures are tested first: as ApplyViaWeb fills the result, they leave
        // searchAgain false too and would otherwise be reported as settings not taken.
        if (result.notSent) {
            notRecorded();
            return;
        }
        if (result.loginFailed) {
            Settle(index, BatchState::LoginFailed,
                   "the web login failed (" + CgiResultText(result.result) + ")");
            return;
        }
        // A timeout passes this test, so the device counts as written and the confirming pass
        // decides.
        if (!result.searchAgain) {
            Settle(index, BatchState::NoAnswer,
                   "the device did not take the settings (" + CgiResultText(result.result) + ")");
            return;
        }
    } else {
        const bool started = flow.ApplyMulticast(values);
        // A failed start with a journal error means nothing was sent. Without one it falls through
        // to the "could not be sent" message below.
        if (!started && !flow.JournalError().empty()) {
            notRecorded();
            return;
        }
        // Waits only for a command that was started and exists; otherwise Wait would sit out its
        // whole deadline.
        const bool answered = started && network && watch.Wait();
        if (network) {
            // The observer is removed before the watch goes out of scope, also when the start
            // failed.
            network->Stop();
            network->RemoveObserver(&watch);
        }
        if (started && !answered)
            flow.RecordOutcome(JournalOutcome::NoAnswer);
        if (!answered) {
            Settle(index, BatchState::NoAnswer,
                   started ? "the device did not answer the command" : "the command could not be sent");
            return;
        }
    }
    // Declared after the registration, so this lock is released before the registration's
    // destructor takes the same mutex.
    std::lock_guard lock(m_lock);
    m_devices[index].written = true;
    m_devices[index].detail = "written";
    m_devices[index].journalId = flow.JournalId();
    Report(index);
}

// The threads refer to this function's locals, so all are joined before it returns. After a cancel
// they still empty the queue, and RunDevice settles each remaining device as Cancelled.
void CBatchRun::RunLane(std::vector<size_t> queue, size_t workers) {
    std::mutex queueLock;
    size_t next = 0;
    std::vector<std::thread> threads;
    // With a limit of 32, 40 devices get 32 threads and 3 devices get 3; an empty queue starts
    // none.
    const size_t count = std::min(workers, queue.size());
    for (size_t w = 0; w < count; ++w) {
        threads.emplace_back([&] {
            for (;;) {
                size_t index = 0;
                {
                    // Held only to take an index; holding it during RunDevice would make the lane
                    // serial.
                    std::lock_guard lock(queueLock);
                    if (next >= queue.size())
                        return;
                    index = queue[next++];
                }
                RunDevice(index);
            }
        });
    }
    for (auto& t : threads)
        t.join();
}

void CBatchRun::Run() {
    std::vector<size_t> web, multicast;
    std::map<std::u16string, std::vector<size_t>> shared;
    for (size_t i = 0; i < m_devices.size(); ++i) {
        const BATCH_DEVICE& d = m_devices[i];
        // Devices settled by Prepare keep their state and never enter a lane.
        if (d.state != BatchState::Pending)
            continue;
        if (d.shared)
            shared[d.oldIp].push_back(i);
        else if (d.web)
            web.push_back(i);
        else
            multicast.push_back(i);
    }
    // The lanes run side by side, so the limits hold per lane: three shared addresses add up to
    // three running devices to those of the web and multicast lanes.
    std::vector<std::thread> lanes;
    lanes.emplace_back([this, web] { RunLane(web, kWebTogether); });
    lanes.emplace_back([this, multicast] { RunLane(multicast, kMulticastTogether); });
    // One device at a time per shared address: their replies come from the same sender.
    for (const auto& [address, queue] : shared)
        lanes.emplace_back([this, queue = queue] { RunLane(queue, 1); });
    for (auto& lane : lanes)
        lane.join();
    // Only after the joins, because Confirm starts by reading the devices without the lock.
    Confirm();
}

void CBatchRun::Confirm() {
    bool anyWritten = false;
    for (const auto& d : m_devices)
        anyWritten = anyWritten || d.written;
    // Nobody waits for the answer of an aborted batch.
    anyWritten = anyWritten && !m_bAborted;
    std::vector<LISTED_DEVICE> seen;
    // Runs before the lock is taken, so Abort is not blocked during the search. When the pass is
    // skipped, the list stays empty and written devices end as NotSeen.
    if (anyWritten && m_setup.confirmPass)
        seen = m_setup.confirmPass();
    std::lock_guard lock(m_lock);
    for (size_t i = 0; i < m_devices.size(); ++i) {
        BATCH_DEVICE& d = m_devices[i];
        if (!d.written)
            continue;
        // Collects every address the MAC was seen at; for a static entry one match is enough.
        std::vector<std::u16string> at;
        for (const auto& row : seen)
            if (SameMacText(row.mac, d.entry.mac))
                at.push_back(row.ip);
        bool confirmed = false;
        if (d.entry.dhcp) {
            // No address was planned, so any sighting confirms, even at the old address.
            confirmed = !at.empty();
            if (confirmed)
                d.newIp = at.front();
        } else {
            for (const auto& ip : at)
                confirmed = confirmed || ip == d.newIp;
        }
        if (confirmed) {
            d.state = BatchState::Confirmed;
            d.detail.clear();
        } else {
            d.state = BatchState::NotSeen;
            d.detail =
                at.empty() ? "not seen after the change" : "seen at " + Utf16ToUtf8(at.front()) + " instead";
        }
        std::string error;
        // A journal failure is only added to the detail; the state stands.
        if (!d.journalId.empty() &&
            !UserJournal().RecordOutcome(
                d.journalId, confirmed ? JournalOutcome::Confirmed : JournalOutcome::NotSeen, error))
            d.detail += (d.detail.empty() ? "" : "; ") +
                        std::string("the journal cannot record the outcome: ") + error;
        Report(i);
    }
}
