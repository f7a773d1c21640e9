// Waiting for a search's passes to end, without any socket: passes that block until the test lets
// them go, on the search's own workers, woken by the last one or by an interruption from outside.
#include "discovery/CSearch.h"

#include <atomic>
#include <chrono>
#include <future>
#include <gtest/gtest.h>
#include <stop_token>
#include <vector>

namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

// Each Start runs a pass that lasts until Release(index) for its place in the order of the starts.
class CHeldSearch final : public CSearch {
public:
    CHeldSearch() : CSearch(u"Held") {}
    ~CHeldSearch() override {
        for (size_t i = 0; i < m_releases.size(); ++i)
            Release(i);
        DetachAndWait();
    }
    bool Start() override {
        auto& release = m_releases.emplace_back();
        m_released.push_back(false);
        return StartWorker([held = release.get_future().share()] { held.wait(); });
    }
    void NotifyObservers(DEVICE_RECORD&) override {}
    void Release(size_t index) {
        if (!m_released[index])
            m_releases[index].set_value();
        m_released[index] = true;
    }

private:
    std::vector<std::promise<void>> m_releases;
    std::vector<bool> m_released;
};

TEST(SearchWaitIdle, EndsWhenTheLastPassEndsAndNotBefore) {
    CHeldSearch search;
    EXPECT_TRUE(search.WaitIdleUntil(Clock::now())) << "no pass has started";
    ASSERT_TRUE(search.Start());
    ASSERT_TRUE(search.Start());
    EXPECT_FALSE(search.WaitIdleUntil(Clock::now() - 1s)) << "a deadline already past";
    search.Release(0);
    EXPECT_FALSE(search.WaitIdleUntil(Clock::now() + 100ms)) << "the second pass still runs";
    EXPECT_EQ(search.GetThreadCount(), 1);
    auto waiter =
        std::async(std::launch::async, [&] { return search.WaitIdleUntil(Clock::time_point::max()); });
    search.Release(1);
    EXPECT_TRUE(waiter.get());
    EXPECT_EQ(search.GetThreadCount(), 0);
    // A pass started after the wait is waited for again.
    ASSERT_TRUE(search.Start());
    EXPECT_FALSE(search.WaitIdleUntil(Clock::now() + 20ms));
    search.Release(2);
    EXPECT_TRUE(search.WaitIdleUntil(Clock::now() + 10s));
}

TEST(SearchWaitIdle, AnInterruptionEndsTheWaitWhilePassesStillRun) {
    CHeldSearch search;
    ASSERT_TRUE(search.Start());
    std::stop_source interrupt;
    auto waiter = std::async(std::launch::async, [&] {
        return search.WaitIdleUntil(Clock::time_point::max(), interrupt.get_token());
    });
    EXPECT_EQ(waiter.wait_for(50ms), std::future_status::timeout) << "nothing has ended the wait yet";
    interrupt.request_stop();
    EXPECT_FALSE(waiter.get()) << "the pass still runs";
    EXPECT_FALSE(search.WaitIdleUntil(Clock::now(), interrupt.get_token()))
        << "asked to stop before the wait";
    search.Release(0);
    EXPECT_TRUE(search.WaitIdleUntil(Clock::now() + 10s));
    EXPECT_TRUE(search.WaitIdleUntil(Clock::now(), interrupt.get_token())) << "no pass runs, stopped or not";
}

} // namespace
