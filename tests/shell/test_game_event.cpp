/*
 * Exercises a process-wide event table: delegates subscribe under an event type, and raising that
 * event by type, by name or through a GameEvent object calls them in subscription order. The
 * listeners append their labels to a journal owned by the test, so the journal shows who was
 * called and when. Delegates point at test locals, which is why the fixture clears the
 * subscriptions before and after a test. Further tests cover names that match nothing, a handler
 * that throws, and subscribing from several threads at once.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <stdexcept>
#include <thread>
#include <vector>

#include "ShellTestSupport.h"
#include "shell/GameEvent.h"

using namespace Wispmarsh;

namespace {

// Several listeners share one journal through a borrowed pointer, so their relative order is
// visible; the vector has to outlive them.
struct Listener {
    std::vector<std::string>* journal;
    std::string label;
    void OnEvent() { journal->push_back(label); }
    // Throws without touching the journal, so a failed call shows up in the exception and the log
    // alone.
    void Fail() { throw std::runtime_error("broken " + label); }
};

class GameEventTest : public ::testing::Test {
protected:
    void SetUp() override { GameEvent::ClearAll(); }
    void TearDown() override { GameEvent::ClearAll(); }
};

}  // namespace

TEST_F(GameEventTest, NamesFollowTheEnumeration) {
    EXPECT_EQ(GameEventName(GameEventType::SecureCallStarted), "SecureCallStarted");
    EXPECT_EQ(GameEventName(GameEventType::RewardedVideoAdDone), "RewardedVideoAdDone");
    // The cast relies on the enumerators running without gaps from 0 to kGameEventCount - 1; a gap
    // would give a value that has no name to map back.
    for (std::size_t i = 0; i < kGameEventCount; ++i) {
        auto t = static_cast<GameEventType>(i);
        EXPECT_EQ(GameEventFromName(GameEventName(t)), t);
    }
}

TEST_F(GameEventTest, RaiseReachesSubscribersInOrderAndTwiceWhenAddedTwice) {
    std::vector<std::string> j;
    Listener a{&j, "a"}, b{&j, "b"};
    auto da = GameEventDelegate::Of<&Listener::OnEvent>(&a, "a");
    auto db = GameEventDelegate::Of<&Listener::OnEvent>(&b, "b");
    GameEvent::Subscribe(GameEventType::EndScreen, da);
    GameEvent::Subscribe(GameEventType::EndScreen, db);
    GameEvent::Subscribe(GameEventType::EndScreen, da);
    GameEvent::RaiseByType(GameEventType::EndScreen);
    EXPECT_EQ(j, (std::vector<std::string>{"a", "b", "a"}));

    j.clear();
    GameEvent::RaiseByName("EndScreen");
    GameEvent::Singleton();  // named "GameEvent": no such event
    GameEvent("EndScreen").Raise();
    // Three subscriptions (a, b, a) are reached twice, by RaiseByName and by Raise on the named
    // object: 3 + 3 = 6. The line between them adds nothing.
    EXPECT_EQ(j.size(), 6u);

    // Unsubscribing removes one subscription of that handler, the latest.
    j.clear();
    GameEvent::Unsubscribe(GameEventType::EndScreen, da);
    GameEvent::RaiseByType(GameEventType::EndScreen);
    // The list was a, b, a. Removing the latest a leaves a, b; removing the first would have left
    // b, a.
    EXPECT_EQ(j, (std::vector<std::string>{"a", "b"}));
    // Another method of the same object is another handler.
    GameEvent::Unsubscribe(GameEventType::EndScreen, GameEventDelegate::Of<&Listener::Fail>(&a, "a"));
    // The object matches but the bound method does not, so nothing was removed.
    EXPECT_EQ(GameEvent::SubscriberCount(GameEventType::EndScreen), 2u);
}

TEST_F(GameEventTest, NobodyOrAMisspelledNameDoesNothingAndLogsNothing) {
    ShellTest::LogCatcher log(true);
    std::vector<std::string> j;
    Listener a{&j, "a"};
    GameEvent::Subscribe(GameEventType::EndScreen, GameEventDelegate::Of<&Listener::OnEvent>(&a, "a"));
    GameEvent::RaiseByType(GameEventType::SpiderUnlocked);
    // Names are matched by case: a looser match would reach the EndScreen subscriber and fill the
    // journal.
    GameEvent::RaiseByName("Endscreen");
    GameEvent::RaiseByName("");
    EXPECT_TRUE(j.empty());
    EXPECT_TRUE(log.Lines().empty());
}

TEST_F(GameEventTest, AThrowingSubscriberIsLoggedStopsTheRestAndReachesTheRaiser) {
    ShellTest::LogCatcher log;
    std::vector<std::string> j;
    Listener a{&j, "a"}, bad{&j, "bad"}, c{&j, "c"};
    GameEvent::Subscribe(GameEventType::PlayerDataLoaded, GameEventDelegate::Of<&Listener::OnEvent>(&a, "A"));
    GameEvent::Subscribe(GameEventType::PlayerDataLoaded,
                         GameEventDelegate::Of<&Listener::Fail>(&bad, "Bad"));
    GameEvent::Subscribe(GameEventType::PlayerDataLoaded, GameEventDelegate::Of<&Listener::OnEvent>(&c, "C"));
    // The exception still reaches the raiser after it has been logged, and c, subscribed after the
    // failing handler, is not called.
    EXPECT_THROW(GameEvent::RaiseByType(GameEventType::PlayerDataLoaded), std::runtime_error);
    EXPECT_EQ(j, (std::vector<std::string>{"a"}));
    auto lines = log.Lines();
    ASSERT_EQ(lines.size(), 1u);
    // The line is built from the event name, the delegate's label "Bad" and the exception text
    // "broken bad"; the trailing space belongs to it.
    EXPECT_EQ(lines[0], "RaiseByName PlayerDataLoaded invoke Bad broken bad ");
}

TEST_F(GameEventTest, SubscribingFromManyThreadsLosesNothing) {
    constexpr int kThreads = 8, kEach = 200;
    std::atomic<int> calls{0};
    // Sized before the threads start, so the outer vector never reallocates and each thread
    // appends to its own inner vector without a lock.
    std::vector<std::vector<GameEventDelegate>> mine(kThreads);
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t)
        threads.emplace_back([&, t] {
            for (int i = 0; i < kEach; ++i) {
                auto d = GameEventDelegate::FromCallable([&] { ++calls; }, "t");
                GameEvent::Subscribe(GameEventType::LeaderboardsLoaded, d);
                // Kept so that the same delegate can be handed back to Unsubscribe below.
                mine[t].push_back(d);
                // A raise in progress works on the list it started with.
                if (i % 50 == 0) GameEvent::RaiseByType(GameEventType::SecureCallStarted);
            }
            // Takes out indexes 0, 2, ... 198, so 100 of 200 remain per thread and 8 * 100 = 800
            // in total.
            for (int i = 0; i < kEach; i += 2)
                GameEvent::Unsubscribe(GameEventType::LeaderboardsLoaded, mine[t][i]);
        });
    for (auto& th : threads) th.join();
    EXPECT_EQ(GameEvent::SubscriberCount(GameEventType::LeaderboardsLoaded),
              std::size_t(kThreads * kEach / 2));
    GameEvent::RaiseByType(GameEventType::LeaderboardsLoaded);
    // The raises inside the threads were for another event, so this single raise after the joins
    // accounts for the 800 calls.
    EXPECT_EQ(calls.load(), kThreads * kEach / 2);
}
