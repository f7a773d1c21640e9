// The search interface and its observer.
#pragma once

#include "discovery/DEVICE_RECORD.h"
#include "discovery/reverse_path.h"

#include <chrono>
#include <cstdint>
#include <functional>
#include <stop_token>
#include <string>
#include <vector>

class IObserver {
public:
    virtual ~IObserver() = default;
    virtual void Notify(DEVICE_RECORD record) = 0;
};

class ISearch {
public:
    // What went wrong in the most recent pass that had a problem. NoSocket: the protocol port could
    // not be opened, set up for address reuse or bound (the pass ends at once and reports nothing).
    // NoAdapter: no adapter could join the group, so the requests went out only through the
    // system's default interface and the pass may not have reached the devices. Failed: the worker
    // met an exception (memory, a codec, an observer) and ended there.
    enum class PassProblem { None, NoSocket, NoAdapter, Failed };
    // Called on a worker, before the first request of each pass, when that pass has adapters on
    // which foreign devices may stay hidden.
    using HiddenSink = std::function<void(const HiddenAdapterList&)>;

    virtual ~ISearch() = default;
    // Starts one more search pass on a worker of the search's own; false when no thread could be
    // started.
    virtual bool Start() = 0;
    // Asks running workers to end; their waits for replies wake at once. Does not wait for them.
    virtual void Stop() = 0;
    virtual void AddObserver(IObserver* observer) = 0;
    virtual void NotifyObservers(DEVICE_RECORD& record) = 0;
    virtual std::u16string GetName() const = 0;
    virtual int32_t GetThreadCount() const = 0;
    // Waits until no pass runs, until the deadline, or until `interrupt` is asked to stop, whichever
    // comes first; true when no pass runs.
    virtual bool WaitIdleUntil(std::chrono::steady_clock::time_point deadline, std::stop_token interrupt) = 0;
    bool WaitIdleUntil(std::chrono::steady_clock::time_point deadline) { return WaitIdleUntil(deadline, {}); }
    virtual void SetBrandList(std::vector<std::u16string> brands) = 0;
    // The adapters the passes started from now on use, by name; empty: every usable adapter. A search
    // that has no adapters ignores it.
    virtual void SetAdapterNames(std::vector<std::string> /*names*/) {}

    // The pass's problems; a search that cannot have them reports none. A caller that must tell
    // "no device answered" from "could not search" compares the failed passes before and after.
    virtual PassProblem GetLastPassProblem() const { return PassProblem::None; }
    virtual int32_t GetFailedPassCount() const { return 0; }
    // The adapters of the last pass on which devices in other subnets may have stayed hidden: the
    // kernel's reverse-path filter drops their answers and no capture listened there.
    virtual HiddenAdapterList GetHiddenAdapters() const { return {}; }
    virtual void SetHiddenSink(HiddenSink) {}
};
