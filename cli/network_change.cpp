#include "cli/network_change.h"

#include "cli/commands.h"
#include "cli/printable.h"
#include "commands/CNetworkCommand.h"
#include "commands/ICommandObserver.h"
#include "web/cgi_codes.h"

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

namespace {

// The main window's part after the network command's answer: search, wait, search again.
class CSearchAgain : public ICommandObserver {
public:
    explicit CSearchAgain(CDevicePass& pass) : m_pass(pass) {}

    void OnAuthResult(DEVICE_RECORD, int32_t) override {}
    void StartSearch() override {
        m_pass.Search();
        std::lock_guard lock(m_mutex);
        if (++m_searches == 2)
            m_done.notify_all();
    }
    void WaitProcessingEvents(int ms) override { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); }

    // True once both searches ran; false when the command's workers ended without an answer.
    bool Wait(const CNetworkCommand& command) {
        std::unique_lock lock(m_mutex);
        while (m_searches < 2 && command.GetThreadCount() > 0)
            m_done.wait_for(lock, std::chrono::milliseconds(100));
        return m_searches >= 2;
    }

private:
    CDevicePass& m_pass;
    std::mutex m_mutex;
    std::condition_variable m_done;
    int m_searches = 0;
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
    CSearchAgain observer(pass);
    // Kept for the process like every command: its worker may outlive this function.
    CNetworkCommand* network = nullptr;
    const auto flow = MakeDeviceFlow(
        pass, device, &observer,
        [&network] {
            static auto* kept = new std::vector<std::unique_ptr<CNetworkCommand>>;
            network = kept->emplace_back(std::make_unique<CNetworkCommand>()).get();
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
    // The observer goes with this function: the command lets go of it first, whatever happened.
    const bool answered = started && network && observer.Wait(*network);
    if (network) {
        network->Stop();
        network->RemoveObserver(&observer);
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
