#include "app/CSettingFlow.h"

#include "app/CAppContext.h"
#include "app/CSearchAgain.h"
#include "app/journal_change.h"
#include "app/trace.h"
#include "base/text.h"
#include "commands/CMulticastCommand.h"
#include "commands/IDeviceCommand.h"
#include "web/CCgiSession.h"

namespace {

// Records "written" when the network command's device answers. The command owns it, so the answer
// is recorded even after the flow and its dialog have gone.
class CAnswerRecord final : public ICommandObserver {
public:
    explicit CAnswerRecord(std::string id) : m_id(std::move(id)) {}
    // A rejection is not told apart from an acceptance.
    void OnAnswer(const DEVICE_RECORD&, bool) override {
        if (m_bRecorded.exchange(true))
            return;
        std::string error;
        if (!UserJournal().RecordOutcome(m_id, JournalOutcome::Written, error))
            Trace(u"journal: " + Utf8ToUtf16(error) + u"\n");
    }

private:
    const std::string m_id;
    std::atomic<bool> m_bRecorded{false};
};

// Overwrites a secret before its memory goes back to the allocator.
void Wipe(std::u16string& secret) {
    volatile char16_t* p = secret.data();
    for (size_t i = 0; i < secret.size(); ++i)
        p[i] = 0;
    secret.clear();
}

} // namespace

// Registers a session for Cancel while it is in use.
class CSettingFlow::CSessionUse {
public:
    CSessionUse(CSettingFlow& flow, CCgiSession& session) : m_flow(flow) {
        session.SetDeadline(std::chrono::steady_clock::now() + kWebDeadline);
        m_flow.Use(&session);
    }
    ~CSessionUse() { m_flow.Use(nullptr); }
    CSessionUse(const CSessionUse&) = delete;
    CSessionUse& operator=(const CSessionUse&) = delete;

private:
    CSettingFlow& m_flow;
};

CSettingFlow::CSettingFlow(SETUP setup)
    : m_setup(std::move(setup)), m_device(m_setup.device), m_commandContext(std::make_unique<CAppContext>()) {
}

CSettingFlow::~CSettingFlow() {
    Cancel();
    Wait();
    StopMulticast();
    Wipe(m_user);
    Wipe(m_password);
}

void CSettingFlow::Use(CCgiSession* session) {
    std::lock_guard lock(m_lock);
    m_pSession = session;
    if (session && m_bCancelled)
        session->Cancel();
}

void CSettingFlow::Cancel() {
    m_bCancelled = true;
    {
        std::lock_guard lock(m_lock);
        m_alive.reset();
        if (m_pSession)
            m_pSession->Cancel();
    }
    m_answered.notify_all();
    StopMulticast();
}

void CSettingFlow::Wait() {
    if (m_worker.joinable())
        m_worker.join();
    // A cancelled operation's completion never runs: the flow is idle once its worker has ended.
    if (m_bCancelled)
        m_bBusy = false;
}

// ---- login ------------------------------------------------------------------------------------

int CSettingFlow::WebLogin() {
    if (m_setup.multicastOnly)
        return CGI_ERROR; // not settled by web: the multicast login decides
    CCgiSession session;
    CSessionUse use(*this, session);
    session.Open(m_user, m_password, Url());
    const int result = session.Login(m_user, m_password);
    session.Close();
    return result;
}

CSettingFlow::LoginResult CSettingFlow::FinishLogin(int webResult) {
    if (webResult == CGI_CANCELLED || m_bCancelled)
        return LoginResult::Cancelled;
    switch (DecideLoginOutcome(webResult)) {
    case LoginOutcome::Rejected:
        return LoginResult::Rejected;
    case LoginOutcome::LoggedIn:
        m_bLoggedInByWeb = true;
        return LoginResult::LoggedIn;
    case LoginOutcome::NeedsMulticast:
        break;
    }
    // The multicast request carries the credentials in the record's fixed fields: ones too long for
    // them are refused rather than cut or replaced by what the record held before.
    DEVICE_RECORD target = m_device;
    if (!target.SetLoginUser(m_user) || !target.SetLoginPassword(m_password))
        return LoginResult::Rejected;
    StopMulticast();
    if (MulticastRefusal())
        return LoginResult::MulticastRefused;
    if (!m_setup.makeAuthCommand)
        return LoginResult::MulticastStarted;
    // A command of its own for every run: an answer reaches only the flow and the run that asked.
    const std::shared_ptr<IDeviceCommand> command = m_setup.makeAuthCommand();
    if (!command)
        return LoginResult::MulticastStarted;
    *m_commandContext->m_pCurrentDevice = target;
    command->SetContext(m_commandContext.get());
    command->AddObserver(this);
    {
        std::lock_guard lock(m_lock);
        m_auth = command;
        m_answer.reset();
        m_bAuthEnded = false;
    }
    command->Start();
    // The command took its own copy: the credentials leave the staging record at once.
    m_commandContext->m_pCurrentDevice->SetLoginUser(u"");
    m_commandContext->m_pCurrentDevice->SetLoginPassword(u"");
    return LoginResult::MulticastStarted;
}

void CSettingFlow::UseCredentials(std::u16string user, std::u16string password) {
    Wipe(m_user);
    Wipe(m_password);
    m_user = std::move(user);
    m_password = std::move(password);
}

CSettingFlow::LoginResult CSettingFlow::Login(std::u16string user, std::u16string password) {
    Wipe(m_user);
    Wipe(m_password);
    m_user = std::move(user);
    m_password = std::move(password);
    return FinishLogin(WebLogin());
}

bool CSettingFlow::StartLogin(std::u16string user, std::u16string password,
                              std::function<void(LoginResult)> done) {
    if (m_bBusy)
        return false;
    Wipe(m_user);
    Wipe(m_password);
    m_user = std::move(user);
    m_password = std::move(password);
    return RunOnWorker([this, done = std::move(done)]() -> std::function<void()> {
        const int web = WebLogin();
        return [this, web, done] { done(FinishLogin(web)); };
    });
}

void CSettingFlow::StopMulticast() {
    std::shared_ptr<IDeviceCommand> command;
    {
        std::lock_guard lock(m_lock);
        command.swap(m_auth);
    }
    if (command) {
        command->Stop();
        // Waits for a call into this flow under way; OnAnswer never blocks, so this is short.
        command->RemoveObserver(this);
    }
}

void CSettingFlow::OnAnswer(const DEVICE_RECORD&, bool accepted) {
    {
        std::lock_guard lock(m_lock);
        if (m_answer)
            return; // only the first answer of the run counts
        m_answer = accepted ? Answer::Accepted : Answer::Rejected;
    }
    m_answered.notify_all();
}

CSettingFlow::Answer CSettingFlow::MulticastAnswer() const {
    std::lock_guard lock(m_lock);
    return m_answer.value_or(Answer::None);
}

CSettingFlow::Answer CSettingFlow::WaitForMulticastAnswer() {
    std::unique_lock lock(m_lock);
    // The command says when its listening has ended; the deadline covers one that never does.
    const auto deadline =
        std::chrono::steady_clock::now() + CMulticastCommand::ListenPeriod() + std::chrono::seconds(2);
    m_answered.wait_until(lock, deadline, [this] { return m_answer || m_bCancelled || m_bAuthEnded; });
    return m_answer.value_or(Answer::None);
}

void CSettingFlow::OnRunEnded(bool lastRun) {
    {
        std::lock_guard lock(m_lock);
        if (lastRun)
            m_bAuthEnded = true;
    }
    m_answered.notify_all();
}

bool CSettingFlow::StartWaitForAnswer(std::function<void(Answer)> done) {
    return RunOnWorker([this, done = std::move(done)]() -> std::function<void()> {
        const Answer answer = WaitForMulticastAnswer();
        return [done, answer] { done(answer); };
    });
}

CSettingFlow::Answer CSettingFlow::LoginAndWait(std::u16string user, std::u16string password) {
    switch (Login(std::move(user), std::move(password))) {
    case LoginResult::LoggedIn:
        return Answer::Accepted;
    case LoginResult::Rejected:
        return Answer::Rejected;
    case LoginResult::Cancelled:
    case LoginResult::MulticastRefused:
        return Answer::None;
    case LoginResult::MulticastStarted:
        break;
    }
    return WaitForMulticastAnswer();
}

// ---- opening ----------------------------------------------------------------------------------

SETTINGS_OPENING CSettingFlow::Propose() {
    const std::vector<RAW_ADAPTER> adapters =
        m_setup.readAdapters ? m_setup.readAdapters() : ReadPlatformAdapters();
    return OpenSettings(false, m_device, Url(), m_user, m_password, adapters);
}

SETTINGS_OPENING CSettingFlow::Open() {
    if (!m_setup.sameSubnet)
        return Propose();
    SETTINGS_OPENING opening;
    CCgiSession session;
    CSessionUse use(*this, session);
    ReadSettings(session, Url(), m_user, m_password, opening);
    m_opening = opening;
    return opening;
}

bool CSettingFlow::StartOpen(std::function<void(const SETTINGS_OPENING&)> done) {
    if (!m_setup.sameSubnet) {
        // Nothing to wait for: the proposal comes from this computer's own adapters.
        const SETTINGS_OPENING opening = Propose();
        done(opening);
        return true;
    }
    return RunOnWorker([this, done = std::move(done)]() -> std::function<void()> {
        SETTINGS_OPENING opening = Open();
        return [opening = std::move(opening), done] { done(opening); };
    });
}

// ---- apply ------------------------------------------------------------------------------------

ApplyCheck CSettingFlow::Check(const NETWORK_VALUES& values) const {
    const std::vector<LISTED_DEVICE> rows =
        m_setup.listedDevices ? m_setup.listedDevices() : std::vector<LISTED_DEVICE>{};
    return CheckNetworkValues(values, rows, m_device.GetMac());
}

bool CSettingFlow::ChoosesWebPath(const NETWORK_VALUES& values, const Octets& reference) const {
    return ChooseWebPath(m_setup.sameSubnet, values.ip, reference);
}

bool CSettingFlow::RecordWrite(const NETWORK_VALUES& values, JournalPath path) {
    JOURNAL_CHANGE change = DescribeChange(m_device, m_opening ? &*m_opening : nullptr, values, path);
    change.undoes = m_setup.undoes;
    m_journalId.clear();
    m_journalError.clear();
    return UserJournal().RecordWrite(change, m_journalId, m_journalError);
}

void CSettingFlow::RecordOutcome(JournalOutcome outcome) {
    if (m_journalId.empty())
        return;
    std::string error;
    if (!UserJournal().RecordOutcome(m_journalId, outcome, error))
        Trace(u"journal: " + Utf8ToUtf16(error) + u"\n");
}

WEB_APPLY_RESULT CSettingFlow::WebWrite(const NETWORK_VALUES& values) {
    CCgiSession session;
    CSessionUse use(*this, session);
    m_journalId.clear();
    const WEB_APPLY_RESULT result = ApplyViaWeb(session, Url(), m_user, m_password, values,
                                                [&] { return RecordWrite(values, JournalPath::Web); });
    if (!result.notSent)
        RecordOutcome(WebWriteOutcome(result.result));
    return result;
}

void CSettingFlow::FinishApply(const WEB_APPLY_RESULT& result) {
    if (result.searchAgain && m_setup.searchAgain)
        m_setup.searchAgain->SearchOnce();
}

WEB_APPLY_RESULT CSettingFlow::ApplyWeb(const NETWORK_VALUES& values) {
    const WEB_APPLY_RESULT result = WebWrite(values);
    FinishApply(result);
    return result;
}

bool CSettingFlow::StartApplyWeb(const NETWORK_VALUES& values,
                                 std::function<void(const WEB_APPLY_RESULT&)> done) {
    return RunOnWorker([this, values, done = std::move(done)]() -> std::function<void()> {
        const WEB_APPLY_RESULT result = WebWrite(values);
        return [this, result, done] {
            FinishApply(result);
            done(result);
        };
    });
}

MULTICAST_REFUSAL CSettingFlow::MulticastRefusal() const {
    if (!m_setup.passAnswers)
        return {};
    return CheckMulticastTarget(m_setup.passAnswers(), m_device);
}

bool CSettingFlow::ApplyMulticast(const NETWORK_VALUES& values) {
    if (!m_setup.makeNetworkCommand || MulticastRefusal())
        return false;
    DEVICE_RECORD target = m_device;
    StageNetConfig(target, values);
    const std::shared_ptr<IDeviceCommand> command = m_setup.makeNetworkCommand();
    if (!command)
        return false;
    // The network command reads the context's current device when it starts and keeps its copy.
    *m_commandContext->m_pCurrentDevice = target;
    command->SetContext(m_commandContext.get());
    if (!RecordWrite(values, JournalPath::Multicast))
        return false;
    // First, so that the answer is on record before anyone searches for the device.
    command->AddOwnedObserver(std::make_unique<CAnswerRecord>(m_journalId));
    if (m_setup.searchAgain)
        command->AddObserver(m_setup.searchAgain);
    if (m_setup.networkWatch)
        command->AddObserver(m_setup.networkWatch);
    if (command->Start())
        return true;
    RecordOutcome(JournalOutcome::NotSent);
    return false;
}

// ---- worker -----------------------------------------------------------------------------------

// `work` runs on the worker and returns what is to run on the owner's thread when it has ended.
bool CSettingFlow::RunOnWorker(std::function<std::function<void()>()> work) {
    if (m_bBusy || m_bCancelled || !m_setup.post)
        return false;
    Wait();
    m_bBusy = true;
    std::weak_ptr<int> alive = m_alive;
    try {
        m_worker = std::thread([this, work = std::move(work), alive] {
            std::function<void()> finish = work();
            // Posted while the flow certainly lives: its destructor joins this thread first.
            m_setup.post([this, finish = std::move(finish), alive] {
                if (alive.expired())
                    return;
                Wait();
                m_bBusy = false;
                finish();
            });
        });
    } catch (const std::exception&) {
        m_bBusy = false;
        return false;
    }
    return true;
}
