#include "cli/network_change.h"

#include "app/CSearchAgain.h"
#include "cli/commands.h"
#include "cli/printable.h"
#include "commands/CNetworkCommand.h"
#include "commands/ICommandObserver.h"
#include "commands/command_registry.h"
#include "web/cgi_codes.h"

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

namespace {

// This thread as the owner of the searches after a move: it runs the calls that the search-again
// policy schedules, each when it falls due, and hears when the network command stops listening.
class CThreadCalls : public ICommandObserver {
public:
    void Schedule(std::chrono::milliseconds delay, std::function<void()> call) {
        std::lock_guard lock(m_mutex);
        m_due.push_back({std::chrono::steady_clock::now() + delay, std::move(call)});
        m_changed.notify_all();
    }
    void OnAnswer(const DEVICE_RECORD&, bool) override {}
    void OnRunEnded(bool lastRun) override {
        std::lock_guard lock(m_mutex);
        m_bEnded = m_bEnded || lastRun;
        m_changed.notify_all();
    }

    // Waits for the first call, then runs every call on this thread as it falls due until none is
    // left (a call may schedule the next); false when the command's listening ended before any call
    // came (the device did not answer).
    bool Run() {
        std::unique_lock lock(m_mutex);
        m_changed.wait(lock, [this] { return !m_due.empty() || m_bEnded; });
        if (m_due.empty())
            return false;
        while (!m_due.empty()) {
            const auto next = std::min_element(m_due.begin(), m_due.end(),
                                               [](const DUE& a, const DUE& b) { return a.at < b.at; });
            DUE due = std::move(*next);
            m_due.erase(next);
            lock.unlock();
            std::this_thread::sleep_until(due.at);
            due.call();
            lock.lock();
        }
        return true;
    }

private:
    struct DUE {
        std::chrono::steady_clock::time_point at;
        std::function<void()> call;
    };
    std::mutex m_mutex;
    std::condition_variable m_changed;
    std::vector<DUE> m_due;
    bool m_bEnded = false;
};

int NotRecorded(const CSettingFlow& flow) {
    std::fprintf(stderr, "tovanix-cli: nothing was sent: the journal cannot record the change: %s\n",
                 flow.JournalError().c_str());
    return kExitFailed;
}

} // namespace

void PrintRows(CDevicePass& pass) {
    for (const auto& row : pass.Rows())
        std::printf("%s\t%s\n", Printable(row.ip).c_str(), Printable(row.mac).c_str());
    std::fflush(stdout);
}

int RunNetworkChange(CDevicePass& pass, const DEVICE_RECORD& device, const std::u16string& user,
                     const std::u16string& password, const NETWORK_CHANGE& change, std::string& journalId) {
    CThreadCalls calls;
    // The searches the main window runs after a change, on this thread.
    CSearchAgain searchAgain([&pass] { pass.Search(); },
                             [&calls](std::chrono::milliseconds delay, std::function<void()> call) {
                                 calls.Schedule(delay, std::move(call));
                             });
    // Held here to detach this function's observers; the registry keeps it while its worker runs.
    std::shared_ptr<IDeviceCommand> network;
    const auto flow = MakeDeviceFlow(
        pass, device, &searchAgain, &calls,
        [&network] {
            network = MakeCommand<CNetworkCommand>();
            return network;
        },
        change.undoes);
    switch (RunLoginFlow(*flow, user, password)) {
    case LoginResult::Accepted:
        break;
    case LoginResult::Rejected:
        std::fprintf(stderr, "%s\n", Message(IDS_INVALID_LOGIN).c_str());
        return kExitFailed;
    case LoginResult::NoAnswer:
        std::fprintf(stderr, "tovanix-cli: the device did not answer the login\n");
        return kExitNotFound;
    case LoginResult::Refused:
        return kExitFailed;
    }

    const SETTINGS_OPENING opening = flow->Open();
    const NETWORK_VALUES values = change.values(opening);
    const ApplyCheck check = flow->Check(values);
    if (check != ApplyCheck::Ok) {
        std::fprintf(stderr, "%s\n", Message(static_cast<StringId>(check)).c_str());
        return kExitFailed;
    }

    if (flow->ChoosesWebPath(values, opening.reference)) {
        std::fprintf(stderr, "tovanix-cli: writing the settings through the device's web interface\n");
        // A write that went through makes the flow search again, as the main window does.
        const WEB_APPLY_RESULT result = flow->ApplyWeb(values);
        journalId = flow->JournalId();
        if (result.notSent)
            return NotRecorded(*flow);
        if (result.loginFailed) {
            std::fprintf(stderr, "%s\n", Message(IDS_ERROR).c_str());
            return kExitFailed;
        }
        if (!result.searchAgain) {
            std::fprintf(stderr, "tovanix-cli: the device did not take the settings (%s)\n",
                         CgiResultText(result.result).c_str());
            return kExitFailed;
        }
        return kExitOk;
    }

    // Refused before the journal is written: a change that never leaves is not recorded.
    if (const MULTICAST_REFUSAL refusal = flow->MulticastRefusal()) {
        PrintMulticastRefusal(refusal);
        return kExitFailed;
    }
    std::fprintf(stderr, "tovanix-cli: sending the settings by multicast\n");
    const bool started = flow->ApplyMulticast(values);
    journalId = flow->JournalId();
    if (!started && !flow->JournalError().empty())
        return NotRecorded(*flow);
    // The searches after the answer; the observers go with this function, so the command lets go of
    // them first, whatever happened.
    const bool answered = started && network && calls.Run();
    if (network) {
        network->Stop();
        network->RemoveObserver(&searchAgain);
        network->RemoveObserver(&calls);
    }
    if (!started) {
        std::fprintf(stderr, "tovanix-cli: cannot send the command\n");
        return kExitFailed;
    }
    if (!answered) {
        flow->RecordOutcome(JournalOutcome::NoAnswer);
        std::fprintf(stderr, "tovanix-cli: the device did not answer the command\n");
        return kExitNotFound;
    }
    return kExitOk;
}
