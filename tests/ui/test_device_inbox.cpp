// The hand-off from search workers to the window's thread, without a window: back-pressure on the
// workers, closing while they wait, when the taker is asked to look, and slices by time.
#include "ui/main/CDeviceInbox.h"

#include <atomic>
#include <chrono>
#include <gtest/gtest.h>
#include <string>
#include <thread>
#include <vector>

namespace {

// Only the address is filled in; the tests tell devices apart by it.
CDeviceInbox::Device Named(const std::u16string& ip) {
    auto device = std::make_unique<DEVICE_RECORD>();
    device->strIp = ip;
    return device;
}

// What a look handed over, in order.
struct Taker {
    // Grows over several looks, so one Taker shows the order across all of them.
    std::vector<std::u16string> taken;
    CDeviceInbox::LOOK Look(CDeviceInbox& inbox, int budgetMs = -1) {
        return inbox.Take(budgetMs, [this](CDeviceInbox::Device device) { taken.push_back(device->strIp); });
    }
};

// Puts from a worker thread; `done` counts the puts that have returned.
struct Worker {
    // Atomic because the test's thread reads it while the worker counts.
    std::atomic<int> done{0};
    std::atomic<int> dropped{0};
    std::thread thread;
    // Call it once per Worker: assigning to a thread that is still joinable ends the program. The
    // inbox is held by reference and must outlive the Worker, so the tests declare it first. Names
    // run from w0 to w9, so keep `count` to 10 at most.
    void Put(CDeviceInbox& inbox, int count) {
        thread = std::thread([this, &inbox, count] {
            for (int i = 0; i < count; ++i) {
                if (inbox.PutFromWorker(Named(u"w" + std::u16string(1, char16_t(u'0' + i)))) ==
                    CDeviceInbox::Put::Closed) {
                    // Counted before `done`, so after WaitFor(n) the drops among the first n puts
                    // are all included.
                    dropped.fetch_add(1);
                }
                done.fetch_add(1);
            }
        });
    }
    // Has no time limit, so ask only for a count the worker can reach.
    void WaitFor(int count) {
        while (done.load() < count) {
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
    }
    // Destroying a joinable thread would end the program. The join waits for pending puts, so a
    // test must make room or close the inbox before it ends.
    ~Worker() {
        if (thread.joinable()) {
            thread.join();
        }
    }
};

} // namespace

TEST(DeviceInbox, AFullInboxHoldsTheWorkerUntilItIsTaken) {
    CDeviceInbox inbox(2);
    Worker worker;
    worker.Put(inbox, 3);
    worker.WaitFor(2);
    // Gives a third put that wrongly did not block the time to return and raise `done` to 3.
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_EQ(worker.done.load(), 2); // the third waits for room

    Taker taker;
    taker.Look(inbox);
    worker.WaitFor(3);
    // Fetches w2 if it came in after the first look had begun.
    taker.Look(inbox);
    EXPECT_EQ(taker.taken, (std::vector<std::u16string>{u"w0", u"w1", u"w2"}));
    EXPECT_EQ(worker.dropped.load(), 0);
}

TEST(DeviceInbox, ClosingReleasesAWaitingWorkerAndDropsWhatComesLater) {
    CDeviceInbox inbox(1);
    Worker worker;
    worker.Put(inbox, 2);
    worker.WaitFor(1);
    inbox.Close();
    // Reached only because Close lets the second put return: w0 had filled the single place and
    // nobody took it.
    worker.WaitFor(2);
    EXPECT_EQ(worker.dropped.load(), 1);
    EXPECT_EQ(inbox.PutFromWorker(Named(u"late")), CDeviceInbox::Put::Closed);
    inbox.PutHere(Named(u"here"));
    Taker taker;
    // Even w0, accepted before the close, is no longer handed over.
    EXPECT_FALSE(taker.Look(inbox).applied);
    EXPECT_TRUE(taker.taken.empty());
}

TEST(DeviceInbox, OnlyTheFirstDeviceAfterAnIdleLookAsksForALook) {
    CDeviceInbox inbox;
    EXPECT_EQ(inbox.PutFromWorker(Named(u"a")), CDeviceInbox::Put::LookDue);
    EXPECT_EQ(inbox.PutFromWorker(Named(u"b")), CDeviceInbox::Put::Waiting);
    Taker taker;
    const CDeviceInbox::LOOK busy = taker.Look(inbox);
    EXPECT_TRUE(busy.applied);
    EXPECT_FALSE(busy.again);
    // The taker looks once more after applying: no worker needs to ask meanwhile.
    EXPECT_EQ(inbox.PutFromWorker(Named(u"c")), CDeviceInbox::Put::Waiting);
    taker.Look(inbox);
    // A look that finds nothing ends the taker's round, so the next put has to ask again.
    const CDeviceInbox::LOOK idle = taker.Look(inbox);
    EXPECT_FALSE(idle.applied);
    EXPECT_EQ(inbox.PutFromWorker(Named(u"d")), CDeviceInbox::Put::LookDue);
}

TEST(DeviceInbox, ABudgetLeavesTheRestForTheNextLook) {
    CDeviceInbox inbox;
    for (const char16_t* ip : {u"1", u"2", u"3", u"4", u"5", u"6"}) {
        inbox.PutHere(Named(ip));
    }
    std::vector<std::u16string> taken;
    // Three devices take at least 15 ms, more than the budget of 12, so a fourth is never begun.
    // Sleeps may run longer, hence a range of 1 to 3 below and not an exact count.
    const CDeviceInbox::LOOK slice = inbox.Take(12, [&](CDeviceInbox::Device device) {
        taken.push_back(device->strIp);
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    });
    EXPECT_TRUE(slice.again);
    EXPECT_GE(taken.size(), 1u);
    EXPECT_LE(taken.size(), 3u);
    Taker rest;
    EXPECT_FALSE(rest.Look(inbox).again);
    taken.insert(taken.end(), rest.taken.begin(), rest.taken.end());
    EXPECT_EQ(taken, (std::vector<std::u16string>{u"1", u"2", u"3", u"4", u"5", u"6"}));
}

TEST(DeviceInbox, WithoutABudgetALookEndsAtWhatWaitedWhenItBegan) {
    CDeviceInbox inbox;
    inbox.PutHere(Named(u"first"));
    std::vector<std::u16string> taken;
    // Every device applied puts another, so a look that went on until the inbox was empty would
    // never end.
    const CDeviceInbox::LOOK look = inbox.Take(-1, [&](CDeviceInbox::Device device) {
        taken.push_back(device->strIp);
        inbox.PutHere(Named(u"meanwhile")); // a worker still reporting
    });
    EXPECT_EQ(taken, (std::vector<std::u16string>{u"first"}));
    EXPECT_TRUE(look.again);
}
