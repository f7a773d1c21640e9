// The multicast transport of a search: Start runs SearchThread on a new worker, which sends the
// request through every local adapter, listens for the pass and hands each reply to the packet
// hooks of the concrete search.
#pragma once

#include "discovery/CSearch.h"
#include "discovery/DEVICE_RECORD.h"
#include "discovery/reverse_path.h"

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <span>
#include <string>
#include <vector>

class CMulticastExchange;

class CMulticastSearch : public CSearch {
public:
    // One pass lasts this long unless it is stopped; the request is repeated every cycle.
    static constexpr std::chrono::milliseconds kDefaultPass{6000};
    static constexpr std::chrono::milliseconds kCycle{3000};

    bool Start() override;
    // Length of the passes started from now on (at least 1 ms); the default is kDefaultPass.
    void SetPassLength(std::chrono::milliseconds length);
    int32_t GetFailedPassCount() const override { return m_nFailedPasses.load(); }
    HiddenAdapterList GetHiddenAdapters() const override;
    void SetHiddenSink(HiddenSink sink) override;
    PassProblem GetLastPassProblem() const override { return m_lastProblem.load(); }
    // The adapters the passes started from now on use, by name: requests go out only there and only
    // replies that came in there count. Empty (the default): every usable adapter.
    void SetAdapterNames(std::vector<std::string> names) override;

    // How long a listening wait may last at `now`: until the deadline or the next repeat, whichever
    // comes first (a stop wakes the wait anyway); never negative, so a cycle that ran late (a slow
    // observer, a busy machine) waits 0 ms and the clock is looked at again instead of waiting for
    // ever.
    static int ListeningWaitMs(std::chrono::steady_clock::time_point now,
                               std::chrono::steady_clock::time_point deadline,
                               std::chrono::steady_clock::time_point nextSend);

    // Record and packet hooks of the concrete search.
    virtual void NewRecord(std::unique_ptr<DEVICE_RECORD>& slot) = 0;
    virtual void DeleteRecord(std::unique_ptr<DEVICE_RECORD>& record) = 0;
    virtual size_t BuildRequest(LOCAL_ADAPTER adapter, std::span<uint8_t> out) = 0;
    virtual bool ParseReply(std::span<const uint8_t> bytes, DEVICE_RECORD& record) = 0;

protected:
    using CSearch::CSearch;

    std::string m_group;
    int32_t m_destPort = 0;
    int32_t m_localPort = 0;

private:
    void SearchThread();
    void RunPass();
    void Drain(CMulticastExchange& exchange, std::span<uint8_t> buffer, int32_t round,
               const std::vector<std::string>& adapterNames);

    std::atomic<int64_t> m_passMs{kDefaultPass.count()};
    std::atomic<int32_t> m_nFailedPasses{0};
    std::atomic<PassProblem> m_lastProblem{PassProblem::None};
    mutable std::mutex m_passLock;
    HiddenAdapterList m_hidden;
    std::vector<std::string> m_adapterNames;
    std::shared_ptr<const HiddenSink> m_hiddenSink;
};
