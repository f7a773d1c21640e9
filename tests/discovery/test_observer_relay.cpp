// The hand-off from a search worker to the observer's own thread: the worker waits until its
// notification ran there, and Close() releases a worker whose notification will never run.
#include "discovery/CObserverRelay.h"

#include <chrono>
#include <condition_variable>
#include <deque>
#include <functional>
#include <future>
#include <gtest/gtest.h>
#include <mutex>
#include <thread>

namespace {

using namespace std::chrono_literals;

// The owner's thread as the test drives it: tasks wait in a queue until the test runs them.
class OwnerQueue {
public:
    bool Post(std::function<void()> task) {
        {
            std::lock_guard guard(m_lock);
            m_tasks.push_back(std::move(task));
        }
        m_posted.notify_all();
        return true;
    }
    bool WaitForTask(std::chrono::milliseconds timeout) {
        std::unique_lock lock(m_lock);
        return m_posted.wait_for(lock, timeout, [&] { return !m_tasks.empty(); });
    }
    void RunAll() {
        std::deque<std::function<void()>> tasks;
        {
            std::lock_guard guard(m_lock);
            tasks.swap(m_tasks);
        }
        for (auto& task : tasks)
            task();
    }

private:
    std::mutex m_lock;
    std::condition_variable m_posted;
    std::deque<std::function<void()>> m_tasks;
};

class Target : public IObserver {
public:
    void Notify(DEVICE_RECORD record) override {
        ++calls;
        thread = std::this_thread::get_id();
        ip = record.strIp;
    }
    int calls = 0;
    std::thread::id thread;
    std::u16string ip;
};

TEST(ObserverRelay, WorkerWaitsUntilTheOwnerAppliedTheNotification) {
    OwnerQueue owner;
    Target target;
    CObserverRelay relay(target, [&](std::function<void()> task) { return owner.Post(std::move(task)); });
    DEVICE_RECORD record;
    record.strIp = u"192.0.2.10";

    auto worker = std::async(std::launch::async, [&] { relay.Notify(record); });
    ASSERT_TRUE(owner.WaitForTask(5s));
    EXPECT_EQ(worker.wait_for(100ms), std::future_status::timeout) << "returned before the owner ran it";
    owner.RunAll();
    ASSERT_EQ(worker.wait_for(5s), std::future_status::ready);
    EXPECT_EQ(target.calls, 1);
    EXPECT_EQ(target.thread, std::this_thread::get_id());
    EXPECT_EQ(target.ip, u"192.0.2.10");
}

TEST(ObserverRelay, CloseReleasesAWaitingWorkerAndDropsItsNotification) {
    OwnerQueue owner;
    Target target;
    CObserverRelay relay(target, [&](std::function<void()> task) { return owner.Post(std::move(task)); });

    auto worker = std::async(std::launch::async, [&] { relay.Notify(DEVICE_RECORD()); });
    ASSERT_TRUE(owner.WaitForTask(5s));
    relay.Close();
    ASSERT_EQ(worker.wait_for(5s), std::future_status::ready);
    owner.RunAll(); // the queued notification runs late and must not reach the target
    relay.Notify(DEVICE_RECORD());
    owner.RunAll();
    EXPECT_EQ(target.calls, 0);
    EXPECT_TRUE(relay.IsClosed());
}

TEST(ObserverRelay, ReturnsAtOnceWhenNothingCanBePosted) {
    Target target;
    CObserverRelay relay(target, [](std::function<void()>) { return false; });
    auto worker = std::async(std::launch::async, [&] { relay.Notify(DEVICE_RECORD()); });
    EXPECT_EQ(worker.wait_for(5s), std::future_status::ready);
    EXPECT_EQ(target.calls, 0);
}

} // namespace
