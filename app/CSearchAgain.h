// The device list's searches after a device has been told to change its address. After a web write
// the list is searched once. When the network command's device answers, it is searched at once and
// once more kSecondSearchAfter after that search began: a device that moves may not answer from
// its new address in time for the first.
//
// Threads. Each search runs on the owner's thread (the window's, or the CLI's), handed over by the
// scheduler; the command's worker only schedules the first search and returns, so it never waits
// for the owner. A window schedules through its event loop and a timer.
#pragma once

#include "commands/ICommandObserver.h"

#include <chrono>
#include <functional>

class CSearchAgain final : public ICommandObserver {
public:
    static constexpr std::chrono::milliseconds kSecondSearchAfter{5000};

    // Runs `call` on the owner's thread once `delay` has passed; called from any thread, returns at
    // once.
    using Scheduler = std::function<void(std::chrono::milliseconds delay, std::function<void()> call)>;

    CSearchAgain(std::function<void()> search, Scheduler schedule);

    // On the owner's thread, after a web write that went through: one search, now.
    void SearchOnce();
    // The network command's worker: schedules the search now and the second one after it, whatever
    // the answer says (a rejection is not told apart from an acceptance).
    void OnAnswer(const DEVICE_RECORD& record, bool accepted) override;

private:
    const std::function<void()> m_search;
    const Scheduler m_schedule;
};
