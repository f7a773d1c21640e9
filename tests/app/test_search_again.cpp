// The searches after a change: one after a web write; after the network command's answer one at
// once and one kSecondSearchAfter later, each run by the owner's scheduler, never on the worker.
#include "app/CSearchAgain.h"

#include <gtest/gtest.h>
#include <string>
#include <thread>
#include <vector>

namespace {

using namespace std::chrono_literals;

// The owner's thread reduced to a list of scheduled calls that the test runs by hand.
struct Owner {
    struct CALL {
        std::chrono::milliseconds delay;
        std::function<void()> call;
    };
    std::vector<CALL> scheduled;
    std::vector<std::thread::id> searchThreads;

    CSearchAgain MakeSearchAgain() {
        return CSearchAgain([this] { searchThreads.push_back(std::this_thread::get_id()); },
                            [this](std::chrono::milliseconds delay, std::function<void()> call) {
                                scheduled.push_back({delay, std::move(call)});
                            });
    }
    // Runs the oldest scheduled call that has not run yet.
    void RunNext(size_t& next) { scheduled.at(next++).call(); }
};

TEST(SearchAgain, AfterAWebWriteTheListIsSearchedOnceAtOnce) {
    Owner owner;
    CSearchAgain searchAgain = owner.MakeSearchAgain();
    searchAgain.SearchOnce();
    EXPECT_EQ(owner.searchThreads.size(), 1u);
    EXPECT_TRUE(owner.scheduled.empty());
}

TEST(SearchAgain, AnAnswerSchedulesASearchNowAndAnotherFiveSecondsAfterItOnTheOwnersThread) {
    for (const bool accepted : {true, false}) {
        Owner owner;
        CSearchAgain searchAgain = owner.MakeSearchAgain();
        // The command's worker only schedules: nothing is searched on it.
        std::thread([&] { searchAgain.OnAnswer(DEVICE_RECORD{}, accepted); }).join();
        ASSERT_EQ(owner.scheduled.size(), 1u);
        EXPECT_EQ(owner.scheduled[0].delay, 0ms);
        EXPECT_TRUE(owner.searchThreads.empty());

        size_t next = 0;
        owner.RunNext(next);
        ASSERT_EQ(owner.scheduled.size(), 2u);
        EXPECT_EQ(owner.scheduled[1].delay, CSearchAgain::kSecondSearchAfter);
        EXPECT_EQ(CSearchAgain::kSecondSearchAfter, 5000ms);
        owner.RunNext(next);
        EXPECT_EQ(owner.scheduled.size(), 2u); // nothing after the second
        EXPECT_EQ(owner.searchThreads,
                  (std::vector<std::thread::id>{std::this_thread::get_id(), std::this_thread::get_id()}));
    }
}

TEST(SearchAgain, TheScheduledSearchesNeedNotTheObserverAnyMore) {
    Owner owner;
    {
        CSearchAgain searchAgain = owner.MakeSearchAgain();
        searchAgain.OnAnswer(DEVICE_RECORD{}, true);
    }
    size_t next = 0;
    owner.RunNext(next);
    owner.RunNext(next);
    EXPECT_EQ(owner.searchThreads.size(), 2u);
}

} // namespace
