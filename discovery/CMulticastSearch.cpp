#include "discovery/CMulticastSearch.h"

#include "base/text.h"
#include "discovery/CCaptureSession.h"
#include "discovery/CReplyReceiver.h"
#include "discovery/MulticastSocket.h"
#include "discovery/pass_adapters.h"

#include <algorithm>
#include <array>
#include <system_error>
#include <thread>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

// Room for a burst of thousands of 256-byte replies arriving before the worker wakes up; without
// privilege the kernel caps it at its rmem_max.
constexpr int kReceiveBuffer = 8 * 1024 * 1024;
constexpr size_t kRequestBuffer = 1024;
constexpr size_t kReceiveBufferBytes = 4096;
// The stop flag is looked at after every wait of at most this long, so Stop and destruction are
// quick even though a cycle lasts three seconds.
constexpr std::chrono::milliseconds kStopPoll{100};
// Datagrams handled before the clock and the stop flag are looked at again while replies keep
// arriving.
constexpr int kDrainBatch = 256;

} // namespace

bool CMulticastSearch::Start() {
    m_bStop.store(false);
    m_nRunning.fetch_add(1);
    try {
        std::thread(&CMulticastSearch::SearchThread, this).detach();
    } catch (const std::system_error&) {
        m_nRunning.fetch_sub(1);
        return false;
    }
    return true;
}

void CMulticastSearch::SetPassLength(std::chrono::milliseconds length) {
    m_passMs.store(std::max<int64_t>(length.count(), 1));
}

int CMulticastSearch::ListeningWaitMs(Clock::time_point now, Clock::time_point deadline,
                                      Clock::time_point nextSend) {
    const auto wake = std::min({deadline, nextSend, now + kStopPoll});
    return static_cast<int>(
        std::max<int64_t>(0, std::chrono::ceil<std::chrono::milliseconds>(wake - now).count()));
}

void CMulticastSearch::SearchThread(CMulticastSearch* search) {
    try {
        search->RunPass();
    } catch (...) {
        // Nothing thrown on a worker may reach std::terminate: the pass ends as a failed one, which
        // its owner sees, and the socket has been closed by its destructor on the way out.
        search->m_lastProblem.store(PassProblem::Failed);
        search->m_nFailedPasses.fetch_add(1);
    }
    // The last touch of the search: its destructor may go ahead as soon as the count drops.
    search->m_nRunning.fetch_sub(1, std::memory_order_release);
}

void CMulticastSearch::RunPass() {
    const std::chrono::milliseconds passLength{m_passMs.load()};

    // Each worker keeps its own adapter list: another worker may enumerate at the same time.
    LocalAdapterList adapters;
    EnumerateAdapters(adapters);

    CMulticastSocket socket;
    if (!socket.Open(static_cast<uint16_t>(m_localPort), kReceiveBuffer)) {
        m_lastProblem.store(PassProblem::NoSocket);
        m_nFailedPasses.fetch_add(1);
        return;
    }

    std::vector<LOCAL_ADAPTER> joined;
    for (const auto& adapter : adapters)
        if (socket.JoinOn(m_group, adapter.Address()))
            joined.push_back(adapter);

    // The capture listens before the first request goes out: answers that the kernel's filters
    // drop are heard only there, and the first of them come back within milliseconds.
    const PASS_ADAPTERS pass = NamePassAdapters(joined);
    CCaptureSession capture;
    capture.Start(pass.names);
    std::shared_ptr<const HiddenSink> hiddenSink;
    HiddenAdapterList hidden = FindHiddenAdapters(pass.names, capture.OpenedAdapters());
    {
        std::lock_guard guard(m_passLock);
        m_hidden = hidden;
        hiddenSink = m_hiddenSink;
    }
    if (joined.empty())
        m_lastProblem.store(PassProblem::NoAdapter);
    if (hiddenSink && *hiddenSink && !hidden.empty())
        (*hiddenSink)(hidden);
    CReplyReceiver receiver(socket, &capture, pass.addresses);
    for (const auto& adapter : joined)
        if (socket.SetInterface(adapter.Address()))
            SendRequest(socket, adapter);

    const auto start = Clock::now();
    const auto deadline = start + passLength;
    auto nextSend = start + kCycle;
    std::vector<uint8_t> buffer(kReceiveBufferBytes);
    for (auto now = start; !m_bStop.load() && now < deadline; now = Clock::now()) {
        const int waitMs = ListeningWaitMs(now, deadline, nextSend);
        const int ready = receiver.WaitReadable(waitMs);
        if (ready > 0)
            Drain(receiver, buffer);
        else if (ready < 0)
            // A failing wait must not turn into a busy loop of requests: sit out the slice.
            std::this_thread::sleep_for(std::chrono::milliseconds(waitMs));

        // The request is repeated once per cycle by the clock, however many replies arrive: a
        // repeat per received datagram would have every device answer every other device's reply.
        now = Clock::now();
        if (now >= nextSend && now < deadline) {
            if (joined.empty()) {
                // No adapter could be set up: the request of the last listed adapter (a blank one
                // when there is none) goes out through the system's default interface.
                SendRequest(socket, adapters.empty() ? LOCAL_ADAPTER{} : adapters.back());
            } else {
                for (const auto& adapter : joined)
                    if (socket.SetInterface(adapter.Address()))
                        SendRequest(socket, adapter);
            }
            nextSend = now + kCycle;
        }
    }
    capture.Stop();
    if (const auto trace = GetTraceSink(); trace && capture.Received() + receiver.Suppressed() > 0) {
        const std::string line = "capture: " + std::to_string(capture.OpenedAdapters().size()) +
                                 " adapters, " + std::to_string(capture.Received()) + " received, " +
                                 std::to_string(capture.Dropped()) + " dropped, " +
                                 std::to_string(receiver.Suppressed()) + " duplicates suppressed \r\n";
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

void CMulticastSearch::SendRequest(CMulticastSocket& socket, const LOCAL_ADAPTER& adapter) {
    std::array<uint8_t, kRequestBuffer> request{};
    const size_t length = BuildRequest(adapter, request);
    if (length == 0 || length > request.size())
        return;
    socket.SendTo(m_group, static_cast<uint16_t>(m_destPort),
                  std::span<const uint8_t>(request.data(), length));
}

void CMulticastSearch::Drain(CReplyReceiver& receiver, std::span<uint8_t> buffer) {
    // Every queued datagram is taken at each wake-up: replies of many devices arrive together.
    for (int i = 0; i < kDrainBatch && !m_bStop.load(); ++i) {
        CReplyReceiver::ARRIVAL arrival;
        const long received = receiver.Receive(buffer, nullptr, &arrival);
        if (received < 0)
            return;
        std::unique_ptr<DEVICE_RECORD> record;
        NewRecord(record);
        if (!record)
            continue;
        if (ParseReply(buffer.first(static_cast<size_t>(received)), *record)) {
            record->strArrivalAdapter = Utf8ToUtf16(arrival.adapter);
            record->nArrivalNs = arrival.steadyNs;
            NotifyObservers(*record);
        }
        DeleteRecord(record);
    }
}
