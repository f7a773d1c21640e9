#include "discovery/CMulticastSearch.h"

#include "base/text.h"
#include "discovery/CMulticastExchange.h"

#include <algorithm>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

// Room for a burst of thousands of 256-byte replies arriving before the worker wakes up; without
// privilege the kernel caps it at its rmem_max.
constexpr int kReceiveBuffer = 8 * 1024 * 1024;
constexpr size_t kReceiveBufferBytes = 4096;
// Datagrams handled before the clock and the stop flag are looked at again while replies keep
// arriving.
constexpr int kDrainBatch = 256;

} // namespace

bool CMulticastSearch::Start() {
    ClearStop();
    return StartWorker([this] { SearchThread(); });
}

void CMulticastSearch::SetPassLength(std::chrono::milliseconds length) {
    m_passMs.store(std::max<int64_t>(length.count(), 1));
}

int CMulticastSearch::ListeningWaitMs(Clock::time_point now, Clock::time_point deadline,
                                      Clock::time_point nextSend) {
    const auto wake = std::min(deadline, nextSend);
    return static_cast<int>(
        std::max<int64_t>(0, std::chrono::ceil<std::chrono::milliseconds>(wake - now).count()));
}

void CMulticastSearch::SearchThread() {
    try {
        RunPass();
    } catch (...) {
        // Nothing thrown on a worker may reach std::terminate: the pass ends as a failed one, which
        // its owner sees, and the socket has been closed by its destructor on the way out.
        m_lastProblem.store(PassProblem::Failed);
        m_nFailedPasses.fetch_add(1);
    }
}

void CMulticastSearch::RunPass() {
    const std::chrono::milliseconds passLength{m_passMs.load()};

    // Each worker keeps its own adapter list: another worker may enumerate at the same time.
    LocalAdapterList adapters;
    EnumerateAdapters(adapters);

    CMulticastExchange exchange;
    CMulticastExchange::SETUP setup;
    setup.group = m_group;
    setup.destPort = static_cast<uint16_t>(m_destPort);
    setup.localPort = static_cast<uint16_t>(m_localPort);
    setup.receiveBuffer = kReceiveBuffer;
    {
        std::lock_guard guard(m_passLock);
        setup.adapterNames = m_adapterNames;
    }
    if (!exchange.Open(setup, adapters)) {
        m_lastProblem.store(PassProblem::NoSocket);
        m_nFailedPasses.fetch_add(1);
        return;
    }

    std::shared_ptr<const HiddenSink> hiddenSink;
    HiddenAdapterList hidden = exchange.FindHidden();
    {
        std::lock_guard guard(m_passLock);
        m_hidden = hidden;
        hiddenSink = m_hiddenSink;
    }
    if (exchange.Joined().empty())
        m_lastProblem.store(PassProblem::NoAdapter);
    if (hiddenSink && *hiddenSink && !hidden.empty())
        (*hiddenSink)(hidden);
    const CMulticastExchange::RequestBuilder build =
        [this](const LOCAL_ADAPTER& adapter, std::span<uint8_t> out) { return BuildRequest(adapter, out); };
    exchange.SendOnEach(build);

    const auto start = Clock::now();
    const auto deadline = start + passLength;
    auto nextSend = start + kCycle;
    int32_t round = 0; // the requests sent so far, less one: what a reply arriving now answers
    std::vector<uint8_t> buffer(kReceiveBufferBytes);
    for (auto now = start; !m_bStop.load() && now < deadline; now = Clock::now()) {
        const int waitMs = ListeningWaitMs(now, deadline, nextSend);
        // Stop wakes the wait at once.
        const int ready = exchange.WaitReadable(waitMs, StopWake().Fd());
        if (ready > 0)
            Drain(exchange, buffer, round, setup.adapterNames);
        else if (ready < 0)
            // A failing wait must not turn into a busy loop of requests: sit out the slice, unless
            // the search is stopped meanwhile.
            StopWake().WaitFor(waitMs);

        // The request is repeated once per cycle by the clock, however many replies arrive: a
        // repeat per received datagram would have every device answer every other device's reply.
        now = Clock::now();
        if (now >= nextSend && now < deadline) {
            if (exchange.Joined().empty() && setup.adapterNames.empty()) {
                // No adapter could be set up: the request of the last listed adapter (a blank one
                // when there is none) goes out through the system's default interface.
                const LocalAdapterList& listed = exchange.Adapters();
                exchange.SendThroughDefault(listed.empty() ? LOCAL_ADAPTER{} : listed.back(), build);
            } else {
                // Chosen adapters that could not join send nothing: the default interface is
                // another adapter, which the choice leaves out.
                exchange.SendOnEach(build);
            }
            nextSend = now + kCycle;
            ++round;
        }
    }
    exchange.StopCapture();
    if (const auto trace = GetTraceSink(); trace && exchange.CapturedCount() + exchange.Duplicates() > 0) {
        const std::string line = "capture: " + std::to_string(exchange.CapturedAdapters()) + " adapters, " +
                                 std::to_string(exchange.CapturedCount()) + " received, " +
                                 std::to_string(exchange.CaptureDropped()) + " dropped, " +
                                 std::to_string(exchange.Duplicates()) + " duplicates suppressed \r\n";
        (*trace)(std::u16string(line.begin(), line.end()));
    }
}

void CMulticastSearch::SetHiddenSink(HiddenSink sink) {
    auto shared = std::make_shared<const HiddenSink>(std::move(sink));
    std::lock_guard guard(m_passLock);
    m_hiddenSink = std::move(shared);
}

HiddenAdapterList CMulticastSearch::GetHiddenAdapters() const {
    std::lock_guard guard(m_passLock);
    return m_hidden;
}

void CMulticastSearch::SetAdapterNames(std::vector<std::string> names) {
    std::lock_guard guard(m_passLock);
    m_adapterNames = std::move(names);
}

void CMulticastSearch::Drain(CMulticastExchange& exchange, std::span<uint8_t> buffer, int32_t round,
                             const std::vector<std::string>& adapterNames) {
    // Every queued datagram is taken at each wake-up: replies of many devices arrive together.
    for (int i = 0; i < kDrainBatch && !m_bStop.load(); ++i) {
        CReplyReceiver::ARRIVAL arrival;
        const long received = exchange.Receive(buffer, nullptr, &arrival);
        if (received < 0)
            return;
        // With chosen adapters, a reply that came in elsewhere (or where is not known) is not theirs.
        if (!adapterNames.empty() &&
            std::find(adapterNames.begin(), adapterNames.end(), arrival.adapter) == adapterNames.end())
            continue;
        std::unique_ptr<DEVICE_RECORD> record;
        NewRecord(record);
        if (!record)
            continue;
        if (ParseReply(buffer.first(static_cast<size_t>(received)), *record)) {
            record->strArrivalAdapter = Utf8ToUtf16(arrival.adapter);
            record->nArrivalNs = arrival.steadyNs;
            record->nArrivalRound = round;
            NotifyObservers(*record);
        }
        DeleteRecord(record);
    }
}
