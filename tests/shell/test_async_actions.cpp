/*
 * Checks a static action queue: Add appends an entry, and one RunQueue call runs a frame's share
 * of entries in the order they were added. The tests pass lambdas that push numbers to a local
 * vector, so its contents show both the order and which RunQueue call ran what. An entry added
 * with the wait flag ends the share after it has run. The later tests let actions add more
 * actions, throw, or compete with a second thread for the queue's lock.
 */
#include <gtest/gtest.h>

#include <stdexcept>
#include <thread>
#include <vector>

#include "shell/AsyncActionService.h"

using Wispmarsh::AsyncActionService;

namespace {
class AsyncActions : public ::testing::Test {
protected:
    // The queue outlives a test and its lambdas capture locals by reference, so a leftover entry
    // would later write into a vector that no longer exists.
    void SetUp() override { AsyncActionService::ClearQueue(); }
    void TearDown() override { AsyncActionService::ClearQueue(); }
};
}  // namespace

TEST_F(AsyncActions, AllEntriesRunInOrderInOneFrameUnlessOneWaitsForTheNext) {
    std::vector<int> ran;
    AsyncActionService::Add([&] { ran.push_back(1); });
    AsyncActionService::Add([&] { ran.push_back(2); });
    AsyncActionService::Add([&] { ran.push_back(3); });
    AsyncActionService::RunQueue();
    EXPECT_EQ(ran, (std::vector<int>{1, 2, 3}));

    ran.clear();
    AsyncActionService::Add([&] { ran.push_back(1); });
    // The flag ends the share after this entry, not before it: the first call runs 1 and 2, and 3
    // waits for the second call.
    AsyncActionService::Add([&] { ran.push_back(2); }, true);
    AsyncActionService::Add([&] { ran.push_back(3); });
    AsyncActionService::RunQueue();
    EXPECT_EQ(ran, (std::vector<int>{1, 2}));
    AsyncActionService::RunQueue();
    EXPECT_EQ(ran, (std::vector<int>{1, 2, 3}));

    // An empty entry is taken; its waitNextFrame still ends the frame's share.
    ran.clear();
    AsyncActionService::Add(nullptr, true);
    AsyncActionService::Add([&] { ran.push_back(4); });
    AsyncActionService::RunQueue();
    EXPECT_TRUE(ran.empty());
    AsyncActionService::RunQueue();
    EXPECT_EQ(ran, (std::vector<int>{4}));
}

TEST_F(AsyncActions, AnActionMayAddMoreWhichRunsInTheSameShare) {
    std::vector<int> ran;
    AsyncActionService::Add([&] {
        ran.push_back(1);
        // This Add runs on the thread that is inside RunQueue, so it must not block on the share's
        // own lock. Entry 2 is already queued, so 3 lands behind it.
        AsyncActionService::Add([&] { ran.push_back(3); });
    });
    AsyncActionService::Add([&] { ran.push_back(2); });
    AsyncActionService::RunQueue();
    EXPECT_EQ(ran, (std::vector<int>{1, 2, 3}));
}

TEST_F(AsyncActions, AFailureReachesTheCallerAndLeavesTheRestForTheNextFrame) {
    std::vector<int> ran;
    AsyncActionService::Add([&] { ran.push_back(1); });
    AsyncActionService::Add([] { throw std::runtime_error("bad reply"); });
    AsyncActionService::Add([&] { ran.push_back(3); });
    EXPECT_THROW(AsyncActionService::RunQueue(), std::runtime_error);
    EXPECT_EQ(ran, (std::vector<int>{1}));
    // The entry that threw has left the queue and is not tried again; what is pending is the one
    // that pushes 3.
    EXPECT_EQ(AsyncActionService::Pending(), 1u);
    // The lock was released: another thread can add.
    std::thread([] { AsyncActionService::Add(nullptr); }).join();
    AsyncActionService::RunQueue();
    EXPECT_EQ(ran, (std::vector<int>{1, 3}));
}

TEST_F(AsyncActions, AnotherThreadWaitsWhileTheFrameShareRuns) {
    std::vector<int> ran;
    std::atomic<bool> started{false};
    std::thread adder;
    AsyncActionService::Add([&] {
        started = true;
        adder = std::thread([&] { AsyncActionService::Add([&] { ran.push_back(2); }); });
        // The adder cannot get in while this share holds the lock.
        std::this_thread::sleep_for(std::chrono::milliseconds(30));
        ran.push_back(1);
    });
    AsyncActionService::RunQueue();
    // The adder's Add can finish once the share has released the lock. Joining here guarantees
    // that 2 is queued before the next RunQueue.
    adder.join();
    EXPECT_EQ(ran, (std::vector<int>{1}));
    AsyncActionService::RunQueue();
    EXPECT_EQ(ran, (std::vector<int>{1, 2}));
}
