#include "commands/CMulticastCommand.h"

#include "base/text.h"
#include "commands/ICommandContext.h"
#include "commands/command_packets.h"
#include "commands/command_registry.h"
#include "discovery/CMulticastExchange.h"
#include "discovery/local_adapters.h"

#include <algorithm>
#include <cstring>
#include <exception>
#include <string>

namespace {

std::atomic<std::chrono::milliseconds::rep> g_listenPeriodMs{CMulticastCommand::kListenPeriod.count()};

} // namespace

std::chrono::milliseconds CMulticastCommand::ListenPeriod() {
    return std::chrono::milliseconds(g_listenPeriodMs.load());
}

void CMulticastCommand::SetListenPeriod(std::chrono::milliseconds period) {
    g_listenPeriodMs = period.count();
}

CMulticastCommand::CMulticastCommand(const KIND& kind)
    : m_kind(kind), m_destPort(wipcf::kPort), m_localPort(wipcf::kPort) {
    std::strncpy(m_group.data(), wipcf::kGroup, m_group.size() - 1);
}

CMulticastCommand::~CMulticastCommand() {
    StopAndWait();
}

bool CMulticastCommand::Start() {
    const DEVICE_RECORD* device = m_pContext ? m_pContext->CurrentDevice() : nullptr;
    if (!device)
        return false;
    return StartFor(*device);
}

bool CMulticastCommand::StartFor(const DEVICE_RECORD& target) {
    if (CommandsShuttingDown())
        return false;
    ClearStop();
    std::lock_guard lock(m_runLock);
    ReapEnded();
    // The worker gets its own copy of the device record (tag, credentials, network settings,
    // address) taken here on the caller's thread: the window may change or replace the current
    // device while the worker builds its requests and listens.
    auto done = std::make_shared<std::atomic<bool>>(false);
    try {
        std::jthread worker(
            [this, done, target, senders = wipcf::CommandReplySenders(target, m_kind.answersFromNewAddress)] {
                CommandWorker(target, senders);
                EndRun();
                *done = true;
            });
        m_threadId = worker.get_id();
        m_workers.push_back({std::move(worker), std::move(done)});
    } catch (const std::exception&) {
        return false;
    }
    ++m_nRunning;
    return true;
}

void CMulticastCommand::ReapEnded() {
    std::erase_if(m_workers, [](const WORKER& worker) { return worker.done->load(); });
}

void CMulticastCommand::EndRun() {
    bool last = false;
    {
        std::lock_guard lock(m_runLock);
        last = --m_nRunning == 0;
    }
    ForEachObserver([last](ICommandObserver& observer) { observer.OnRunEnded(last); });
    m_idle.notify_all();
}

bool CMulticastCommand::HasEnded() const {
    std::lock_guard lock(m_runLock);
    return std::all_of(m_workers.begin(), m_workers.end(),
                       [](const WORKER& worker) { return worker.done->load(); });
}

int CMulticastCommand::GetThreadCount() const {
    std::lock_guard lock(m_runLock);
    return m_nRunning;
}

bool CMulticastCommand::WaitIdleUntil(std::chrono::steady_clock::time_point deadline) {
    std::vector<WORKER> ended;
    {
        std::unique_lock lock(m_runLock);
        if (!m_idle.wait_until(lock, deadline, [this] { return m_nRunning == 0; }))
            return false;
        ended.swap(m_workers);
    }
    // Each has counted itself out; what is left of it ends at once, so joining it here is short.
    return true;
}

std::thread::id CMulticastCommand::GetThreadHandle() const {
    return m_threadId;
}

void CMulticastCommand::SetContext(ICommandContext* context) {
    m_pContext = context;
}

void CMulticastCommand::Abandon() {
    Stop();
    DropObservers();
}

void CMulticastCommand::StopAndWait() {
    Abandon();
    std::vector<WORKER> workers;
    {
        std::lock_guard lock(m_runLock);
        workers.swap(m_workers);
    }
    // Leaving this scope joins them.
}

bool CMulticastCommand::TakeDatagram(std::span<const uint8_t> datagram, in_addr_t sender,
                                     std::span<const in_addr_t> senders) {
    if (!wipcf::IsCommandAnswer(datagram, sender, senders))
        return false;
    DEVICE_RECORD record;
    const bool success = wipcf::ParseCommandReply(datagram, m_kind.successCode, record.Status);
    OnReply(record, success);
    return true;
}

void CMulticastCommand::OnReply(const DEVICE_RECORD& record, bool success) {
    if (++m_nReplies > 1)
        return;
    ForEachObserver([&](ICommandObserver& observer) { observer.OnAnswer(record, success); });
}

void CMulticastCommand::CommandWorker(const DEVICE_RECORD& target, const std::vector<in_addr_t>& senders) {
    try {
        m_nReplies = 0;
        // The run's own adapter list: another run of this object may enumerate at the same time.
        LocalAdapterList adapters;
        LOCAL_ADAPTER work;
        EnumerateLocalAdapters(adapters, work);
        // Only the segment the device answered on hears the command: a device on another segment
        // that holds the same tag would take it too. A record that does not say where its reply
        // came in (one made by hand) goes out on every adapter.
        if (!target.strArrivalAdapter.empty())
            adapters = OnlyNamedAdapters(adapters, {Utf16ToUtf8(target.strArrivalAdapter)});

        CMulticastExchange exchange;
        CMulticastExchange::SETUP setup;
        setup.group = m_group.data();
        setup.destPort = static_cast<uint16_t>(m_destPort);
        setup.localPort = static_cast<uint16_t>(m_localPort);
        if (!exchange.Open(setup, adapters))
            return;
        // The adapter does not enter either request.
        exchange.SendOnEach([this, &target](const LOCAL_ADAPTER&, std::span<uint8_t> request) {
            return m_kind.encode(target, request);
        });

        using Clock = std::chrono::steady_clock;
        const auto deadline = Clock::now() + ListenPeriod();
        std::array<uint8_t, kReceiveBuffer> buffer{};
        while (!m_bStop) {
            const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now());
            if (left.count() <= 0)
                break;
            // A wait that fails for another reason than a signal will not heal: the run ends. Stop
            // wakes the wait at once.
            const int ready = exchange.WaitReadable(static_cast<int>(left.count()), m_stopWake.Fd());
            if (ready < 0)
                break;
            // Take everything queued. A failed receive reports no length at all (never a huge
            // unsigned one), and only the bytes received are handed on.
            while (ready > 0 && !m_bStop) {
                sockaddr_in from{};
                const long received = exchange.Receive(buffer, &from);
                if (received < 0)
                    break;
                TakeDatagram(std::span<const uint8_t>(buffer).first(static_cast<size_t>(received)),
                             from.sin_addr.s_addr, senders);
            }
        }
    } catch (...) {
        // A worker that fails ends quietly and reports nothing; no exception leaves its thread.
    }
}
