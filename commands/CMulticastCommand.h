// The multicast transport of the device commands: one worker thread per run, owned by the command
// and joined before it goes, that opens a multicast exchange, sends one request per adapter and
// listens for the period in which the device's first answer decides.
#pragma once

#include "commands/CDeviceCommand.h"
#include "discovery/LOCAL_ADAPTER.h"

#include <array>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <netinet/in.h>
#include <span>
#include <thread>
#include <vector>

class CMulticastCommand : public CDeviceCommand {
public:
    // A run listens this long after its requests went out, unless it is stopped.
    static constexpr std::chrono::milliseconds kListenPeriod{30000};
    // The listening period of the runs started from now on; tests shorten it.
    static std::chrono::milliseconds ListenPeriod();
    static void SetListenPeriod(std::chrono::milliseconds period);
    // Fixed buffers: room for a request, and for any datagram the device may send.
    static constexpr size_t kReceiveBuffer = 4096;

    // What tells one command from another.
    struct KIND {
        // Writes the request for the record's device into `out`; see command_packets.h.
        size_t (*encode)(const DEVICE_RECORD& record, std::span<uint8_t> out) = nullptr;
        // The status code of an answer that means success.
        uint16_t successCode = 0;
        // The device may already answer from the static address it is told to take.
        bool answersFromNewAddress = false;
    };

    explicit CMulticastCommand(const KIND& kind);
    ~CMulticastCommand() override;
    CMulticastCommand(const CMulticastCommand&) = delete;
    CMulticastCommand& operator=(const CMulticastCommand&) = delete;

    bool Start() override;
    std::thread::id GetThreadHandle() const override;
    // Counts the answers of a run: the first one reaches every observer's OnAnswer, later ones are
    // dropped.
    void OnReply(const DEVICE_RECORD& record, bool success) override;
    void SetContext(ICommandContext* context) override;

    // Workers of this object still running.
    int GetThreadCount() const;
    // No worker is left, not even one that has counted itself out and still calls the observers:
    // the object may go, on any thread but its workers.
    bool HasEnded() const;
    // Waits until no worker of this object runs, or until the deadline; true when none runs, and
    // then the workers are joined.
    bool WaitIdleUntil(std::chrono::steady_clock::time_point deadline);

    // Starts one run for the given device record instead of the context's current device; Start
    // uses it after taking its copy.
    bool StartFor(const DEVICE_RECORD& target);

    // One received datagram, as the worker hands it on: ignored (false) unless it is the device's
    // answer by IsCommandAnswer, otherwise parsed and given to OnReply (true).
    bool TakeDatagram(std::span<const uint8_t> datagram, in_addr_t sender,
                      std::span<const in_addr_t> senders);

    // Process shutdown: stop every run and forget the observers without calling them.
    void Abandon();

protected:
    // Stops the runs and joins every worker. A concrete command calls it first in its destructor, so
    // no worker makes a virtual call while the object is taken apart. Never called from one of the
    // command's own workers: the command registry frees a command on a caller's thread.
    void StopAndWait();

    const KIND m_kind;
    std::array<char, 256> m_group{};
    int m_destPort;
    int m_localPort;
    ICommandContext* m_pContext = nullptr;

private:
    struct WORKER {
        std::jthread thread;
        std::shared_ptr<std::atomic<bool>> done;
    };

    void CommandWorker(const DEVICE_RECORD& target, const std::vector<in_addr_t>& senders);
    // Counts a worker out and tells the observers that its run has ended.
    void EndRun();
    // Joins the workers that have ended (under m_runLock).
    void ReapEnded();

    std::atomic<int> m_nReplies{0};
    mutable std::mutex m_runLock;
    mutable std::condition_variable m_idle;
    int m_nRunning = 0;
    std::vector<WORKER> m_workers;
    std::atomic<std::thread::id> m_threadId{};
};
