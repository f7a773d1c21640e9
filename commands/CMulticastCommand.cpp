#include "commands/CMulticastCommand.h"

#include "commands/ICommandContext.h"
#include "commands/command_packets.h"
#include "commands/command_shutdown.h"
#include "discovery/CCaptureSession.h"
#include "discovery/CReplyReceiver.h"
#include "discovery/MulticastSocket.h"
#include "discovery/local_adapters.h"
#include "discovery/pass_adapters.h"

#include <algorithm>
#include <cstring>
#include <exception>
#include <string>

namespace {

// Lowers the running count on every way out of a worker. It is the worker's last touch of its
// command: after it the command may be destroyed.
class RunningGuard {
public:
    explicit RunningGuard(std::atomic<int>& count) : m_count(count) {}
    ~RunningGuard() { --m_count; }
    RunningGuard(const RunningGuard&) = delete;
    RunningGuard& operator=(const RunningGuard&) = delete;

private:
    std::atomic<int>& m_count;
};

} // namespace

CMulticastCommand::CMulticastCommand() : m_destPort(wipcf::kPort), m_localPort(wipcf::kPort) {
    std::strncpy(m_group.data(), wipcf::kGroup, m_group.size() - 1);
    RegisterCommand(this);
}

CMulticastCommand::~CMulticastCommand() {
    UnregisterCommand(this);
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
    m_bStop = false;
    ++m_nRunning;
    // The worker gets its own copy of the device record (tag, credentials, network settings,
    // address) taken here on the caller's thread: the window may change or replace the current
    // device while the worker builds its requests and listens.
    try {
        std::thread worker(
            [this, target, senders = ReplySenders(target)] { CommandWorker(target, senders); });
        m_threadId = worker.get_id();
        worker.detach();
    } catch (const std::exception&) {
        --m_nRunning;
        return false;
    }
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
    while (m_nRunning > 0)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
}

bool CMulticastCommand::TakeDatagram(std::span<const uint8_t> datagram, in_addr_t sender,
                                     std::span<const in_addr_t> senders) {
    if (!wipcf::IsCommandAnswer(datagram, sender, senders))
        return false;
    DEVICE_RECORD record;
    const bool success = ParseReply(datagram, record);
    OnReply(record, success);
    return true;
}

void CMulticastCommand::CommandWorker(const DEVICE_RECORD& target, const std::vector<in_addr_t>& senders) {
    RunningGuard running(m_nRunning);
    try {
        ResetReplies();
        const std::string group(m_group.data());
        const auto destPort = static_cast<uint16_t>(m_destPort);

        // The run's own adapter list: another run of this object may enumerate at the same time.
        LocalAdapterList adapters;
        LOCAL_ADAPTER work;
        EnumerateLocalAdapters(adapters, work);

        CMulticastSocket socket;
        if (!socket.Open(static_cast<uint16_t>(m_localPort)))
            return;
        LocalAdapterList joined;
        for (const LOCAL_ADAPTER& adapter : adapters)
            if (socket.JoinOn(group, adapter.Address()))
                joined.push_back(adapter);
        // The capture listens before the request goes out, so an answer that the kernel's filters
        // drop is still heard; the answer's sender is checked the same way on both paths.
        const PASS_ADAPTERS pass = NamePassAdapters(joined);
        CCaptureSession capture;
        capture.Start(pass.names);
        CReplyReceiver receiver(socket, &capture, pass.addresses);
        for (const LOCAL_ADAPTER& adapter : joined) {
            if (!socket.SetInterface(adapter.Address()))
                continue;
            std::array<uint8_t, kRequestBuffer> request{};
            const size_t length = BuildRequest(adapter, request, target);
            if (length <= request.size())
                socket.SendTo(group, destPort, std::span<const uint8_t>(request).first(length));
        }

        using Clock = std::chrono::steady_clock;
        const auto deadline = Clock::now() + kListenPeriod;
        std::array<uint8_t, kReceiveBuffer> buffer{};
        while (!m_bStop) {
            const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now());
            if (left.count() <= 0)
                break;
            const auto wait = std::min(left, std::chrono::duration_cast<std::chrono::milliseconds>(kPoll));
            const int ready = receiver.WaitReadable(static_cast<int>(wait.count()));
            if (ready < 0) {
                // A failing wait must not turn the listening period into a busy loop.
                std::this_thread::sleep_for(wait);
                continue;
            }
            // Take everything queued. A failed receive reports no length at all (never a huge
            // unsigned one), and only the bytes received are handed on.
            while (ready > 0 && !m_bStop) {
                sockaddr_in from{};
                const long received = receiver.Receive(buffer, &from);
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
