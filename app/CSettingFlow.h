// One Setting flow: everything between a click on Setting (or `tovanix-cli login`/`set-network`) and
// the end of the Setting dialog, for one device and one run, without widgets. It holds the typed
// credentials in memory for its own life only (never in the device table, never in the
// environment), logs in by web, falls back to the multicast login keyed to this device and this run,
// reads the settings, checks an apply (rules A to D) and writes it by the chosen path.
//
// Threads. The blocking operations (Login, Open, ApplyWeb) run on the calling thread: the CLI calls
// them directly. A window calls the Start... forms instead: the web part runs on the flow's worker
// thread and the rest, with the completion, runs on the owner's thread through the poster given at
// construction. Cancel ends the web request in flight at once; the destructor cancels, waits for the
// worker, stops this flow's multicast login and detaches from it, so nothing reaches a flow or a
// view that has gone. The searches after a change are the owner's CSearchAgain: the flow runs its
// single search after a web write and attaches it to the network command.
#pragma once

#include "app/device_flows.h"
#include "app/journal.h"
#include "app/network_settings.h"
#include "app/pass_answers.h"
#include "commands/ICommandObserver.h"
#include "discovery/DEVICE_RECORD.h"
#include "discovery/local_adapters.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

class CCgiSession;
class CSearchAgain;
class IDeviceCommand;
class CAppContext;

class CSettingFlow final : public ICommandObserver {
public:
    // Each web operation (a login; a login and a read; a login and a write) ends within this time
    // however slowly a device trickles its answers, beside the 5-second idle time-outs.
    static constexpr std::chrono::seconds kWebDeadline{15};

    // Runs a call on the owner's thread, later (a window posts it to its event loop).
    using Poster = std::function<void(std::function<void()>)>;
    // Makes a device command. The flow holds it while it needs it; the command registry keeps it
    // for as long as its worker runs, which may be after the flow has gone.
    using CommandFactory = std::function<std::shared_ptr<IDeviceCommand>()>;

    struct SETUP {
        DEVICE_RECORD device;    // the device's record when the flow starts; the flow keeps its copy
        bool sameSubnet = false; // the device shares this computer's first three address numbers
        // The device's address is shared with another device: a web request could reach the other
        // one, so even the login goes by multicast (whose command names the device by its tag).
        bool multicastOnly = false;
        CommandFactory makeAuthCommand;
        CommandFactory makeNetworkCommand;
        // Searches once after a web write; observes the network command (it then searches twice).
        // It outlives the command's runs or detaches itself. Null: nobody searches.
        CSearchAgain* searchAgain = nullptr;
        // Also hears the network command's answer and end (a batch or the CLI waiting for it); it
        // detaches itself before it goes. Null: nobody.
        ICommandObserver* networkWatch = nullptr;
        // The rows of the device list, for the duplicate-address check.
        std::function<std::vector<LISTED_DEVICE>()> listedDevices;
        // The answers of the latest search pass: a multicast command that other answers could take
        // too is refused. Null: nothing is known against it.
        std::function<std::vector<PASS_ANSWER>()> passAnswers;
        std::function<std::vector<RAW_ADAPTER>()> readAdapters;
        Poster post; // needed only by the Start... forms
        // The journal id of the change that this flow's apply undoes; empty for a new change.
        std::string undoes;
    };

    enum class LoginResult {
        Rejected,         // IDS_INVALID_LOGIN; the credentials may be typed again
        LoggedIn,         // the web login succeeded
        MulticastStarted, // the web server did not settle it; this flow's multicast login now runs
        Cancelled,        // Cancel ended it; nothing to show
        MulticastRefused, // the web server did not settle it, and MulticastRefusal forbids asking by
                          // multicast
    };
    // The multicast login's answer for this flow's run.
    enum class Answer { None, Accepted, Rejected };

    explicit CSettingFlow(SETUP setup);
    ~CSettingFlow() override;
    CSettingFlow(const CSettingFlow&) = delete;
    CSettingFlow& operator=(const CSettingFlow&) = delete;

    const DEVICE_RECORD& Device() const { return m_device; }
    std::u16string Url() const { return m_device.MakeWebUrl(); }
    bool SameSubnet() const { return m_setup.sameSubnet; }

    // The Login dialog's OK: the web login with these credentials; when the web server does not
    // settle it, the multicast login of this run starts (a credential too long for its packet is
    // refused as Rejected). Any earlier multicast run of this flow is stopped and forgotten first.
    LoginResult Login(std::u16string user, std::u16string password);
    bool LoggedInByWeb() const { return m_bLoggedInByWeb; }
    // The credentials of a login made before this flow existed (tools and tests that open the
    // Setting dialog directly); Login replaces them.
    void UseCredentials(std::u16string user, std::u16string password);
    Answer MulticastAnswer() const;
    // Blocks until this run's multicast answer arrives, its listening period ends or Cancel (the CLI).
    Answer WaitForMulticastAnswer();
    // Login and, when the multicast login runs, its answer (up to its listening period): what the
    // CLI and a batch do where a window would wait for the answer.
    Answer LoginAndWait(std::u16string user, std::u16string password);

    // What the Setting dialog shows when it opens: read through the web interface (one login and
    // one read) for a device in this subnet, else proposed from the local adapter.
    SETTINGS_OPENING Open();
    // Rules A to D on the values, against the listed devices.
    ApplyCheck Check(const NETWORK_VALUES& values) const;
    // The web path for a device in this subnet keeping its first three numbers; else multicast.
    bool ChoosesWebPath(const NETWORK_VALUES& values, const Octets& reference) const;
    // The web path: login and write; after a write that went through (or timed out while the device
    // moved) the owner's list is searched once. CGI_CANCELLED in `result` when cancelled.
    WEB_APPLY_RESULT ApplyWeb(const NETWORK_VALUES& values);
    // The multicast path: starts the network command with the values; false when it cannot start
    // or MulticastRefusal forbids it.
    bool ApplyMulticast(const NETWORK_VALUES& values);
    // Why a multicast command for this device must not go out: other answers of the latest pass that
    // it would reach too, or that cannot be told from it. Empty when it may go.
    MULTICAST_REFUSAL MulticastRefusal() const;

    // The journal. Both paths record a `write` entry just before the new settings leave; when it
    // cannot be written, nothing is sent (ApplyWeb's notSent, ApplyMulticast's false) and
    // JournalError says why. The flow records the outcome it sees itself (the web write's result,
    // the multicast answer); a caller that learns more (no answer, a confirming search) adds it.
    const std::string& JournalId() const { return m_journalId; }
    const std::string& JournalError() const { return m_journalError; }
    void RecordOutcome(JournalOutcome outcome);

    // The same on the worker thread; `done` runs on the owner's thread unless the flow was cancelled
    // or destroyed first. False (and nothing started) while another operation runs.
    bool StartLogin(std::u16string user, std::u16string password, std::function<void(LoginResult)> done);
    bool StartOpen(std::function<void(const SETTINGS_OPENING&)> done);
    bool StartApplyWeb(const NETWORK_VALUES& values, std::function<void(const WEB_APPLY_RESULT&)> done);
    // WaitForMulticastAnswer on the worker: what the Login dialog waits for while it stays open.
    bool StartWaitForAnswer(std::function<void(Answer)> done);
    bool Busy() const { return m_bBusy; }

    // From the owner's thread: ends the web request in flight and the wait for a multicast answer at
    // once, stops this run's multicast login, and refuses later operations; a pending completion is
    // dropped. Then Wait joins the worker (it is ending already).
    void Cancel();
    void Wait();
    bool IsCancelled() const { return m_bCancelled; }

    // The multicast login reports here (its worker thread).
    void OnAnswer(const DEVICE_RECORD& record, bool accepted) override;
    void OnRunEnded(bool lastRun) override;

private:
    int WebLogin();
    LoginResult FinishLogin(int webResult);
    SETTINGS_OPENING Propose();
    WEB_APPLY_RESULT WebWrite(const NETWORK_VALUES& values);
    bool RecordWrite(const NETWORK_VALUES& values, JournalPath path);
    void FinishApply(const WEB_APPLY_RESULT& result);
    bool RunOnWorker(std::function<std::function<void()>()> work);
    void StopMulticast();
    // A session registered here is cancelled by Cancel; the guard unregisters it.
    class CSessionUse;
    void Use(CCgiSession* session);

    SETUP m_setup;
    DEVICE_RECORD m_device;
    std::u16string m_user;
    std::u16string m_password;
    std::atomic<bool> m_bLoggedInByWeb{false};
    std::optional<SETTINGS_OPENING> m_opening; // what Open read, the journal's "before"
    std::string m_journalId;                   // the change sent last
    std::string m_journalError;

    mutable std::mutex m_lock; // guards the members below
    CCgiSession* m_pSession = nullptr;
    std::optional<Answer> m_answer;
    std::condition_variable m_answered;
    // The multicast login's listening has ended.
    bool m_bAuthEnded = false;
    std::shared_ptr<IDeviceCommand> m_auth;        // this run's multicast login
    std::unique_ptr<CAppContext> m_commandContext; // what the commands read: our copy of the device

    std::atomic<bool> m_bCancelled{false};
    std::atomic<bool> m_bBusy{false};
    std::thread m_worker;
    // Dropped when the flow goes or is cancelled; a posted completion runs only while it lives.
    std::shared_ptr<int> m_alive = std::make_shared<int>(0);
};
