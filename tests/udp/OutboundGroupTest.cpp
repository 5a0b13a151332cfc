// Outbound groups: handlers of different groups share no lock and no timer, each group's timer
// resends its own fragments and stops when idle, handlers without a group keep the one
// process-wide group, and groups die only when nothing of them can run any more.
#include <gtest/gtest.h>

#include <chrono>
#include <latch>
#include <thread>

#include "net/Vantorel.UDP/DelayedTask.h"
#include "net/Vantorel.UDP/OutboundGroup.h"
#include "tests/udp/UdpTestRig.h"

namespace Vantorel::UDP::Test {
namespace {

bool WaitFor(const std::function<bool()>& condition,
             std::chrono::milliseconds limit = std::chrono::seconds(10)) {
    auto end = std::chrono::steady_clock::now() + limit;
    while (std::chrono::steady_clock::now() < end) {
        if (condition()) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return condition();
}

// A check interval the test never waits out: timer runs happen only when a test calls them.
constexpr int32_t Never = 600000;

const Bytes One = {1};

void Send(Rig& rig, const Bytes& message = One) {
    ASSERT_TRUE(rig.handler->SendMessage(message.data(), 0, static_cast<int32_t>(message.size())));
}

void Acknowledge(Rig& rig, int32_t id, int32_t index = 0) {
    rig.handler->ProcessAck(Ack(id, index).data(), 0, MessageHandler::AckPacketSize);
}

// Runs fn on the DelayedTask worker after delayMs and waits until it has run: every task due
// earlier has run by then.
void RunOnWorkerAndWait(int32_t delayMs) {
    std::latch done(1);
    DelayedTask::Schedule(
        delayMs, [](void* latch) { static_cast<std::latch*>(latch)->count_down(); }, &done);
    done.wait();
}

TEST(OutboundGroupLock, SendBlockedInOneGroupStopsNeitherSendsNorAcksOfAnother) {
    OutboundGroup a(Never), b(Never);
    Rig blocked(508, LogType::Error, &a), sameGroup(508, LogType::Error, &a);
    Rig other(508, LogType::Error, &b), process;
    std::latch entered(1), release(1);
    std::atomic<int> step{0};
    std::atomic<int> releasedAt{-1}, sameGroupSentAt{-1};
    blocked.onSend = [&] {
        entered.count_down();
        release.wait();
        releasedAt = step++;
    };
    sameGroup.onSend = [&] { sameGroupSentAt = step++; };

    std::thread sender([&] { Send(blocked); });  // holds a's lock inside its delegate
    entered.wait();
    std::thread sameGroupSender([&] { Send(sameGroup); });

    // With one lock for all, each of these would wait for the blocked delegate for ever.
    Send(other);
    EXPECT_EQ(other.Reliable().size(), 1u);
    Acknowledge(other, 1);
    EXPECT_EQ(other.handler->OutboundMessageCount(), 0);
    b.CheckOutboundMessages();
    other.handler->ClearMessages();
    Send(process);
    Acknowledge(process, 1);
    EXPECT_EQ(process.handler->OutboundMessageCount(), 0);

    release.count_down();
    sender.join();
    sameGroupSender.join();
    EXPECT_EQ(blocked.handler->OutboundMessageCount(), 1);
    // A handler of the blocked group sent only once the group's lock was free again.
    EXPECT_GT(sameGroupSentAt.load(), releasedAt.load());
}

TEST(OutboundGroupTimer, RunOfAGroupResendsAndReportsOnlyItsOwnHandlers) {
    OutboundGroup a(Never), b(Never);
    Rig inA(508, LogType::Error, &a), inB(508, LogType::Error, &b), inProcess;
    for (Rig* rig : {&inA, &inB, &inProcess}) {
        rig->ping.ResendDelay = 0;  // due on every run
        Send(*rig);
    }
    a.CheckOutboundMessages();
    EXPECT_EQ(inA.Reliable().size(), 2u);
    EXPECT_EQ(inB.Reliable().size(), 1u);
    EXPECT_EQ(inProcess.Reliable().size(), 1u);
    MessageHandler::CheckOutboundMessages();  // the process-wide group
    EXPECT_EQ(inA.Reliable().size(), 2u);
    EXPECT_EQ(inB.Reliable().size(), 1u);
    EXPECT_EQ(inProcess.Reliable().size(), 2u);
    // Out of resends after six; only a's handler hears of it.
    for (int run = 0; run < 6; ++run) a.CheckOutboundMessages();
    EXPECT_EQ(inA.handler->SentPackets.load(), 7);
    EXPECT_EQ(inA.timeouts.load(), 1);
    EXPECT_EQ(inB.timeouts.load(), 0);
    EXPECT_EQ(inProcess.timeouts.load(), 0);
    auto resent = inA.Reliable();
    for (const auto& datagram : resent) EXPECT_EQ(datagram, resent[0]);
}

TEST(OutboundGroupTimer, EachGroupTimerResendsItsLostFragmentsAndStopsWhenItsHandlersAreIdle) {
    OutboundGroup a(5), b(5);
    Rig inA(508, LogType::Error, &a), inB(508, LogType::Error, &b);
    EXPECT_FALSE(a.TimerActive());
    for (Rig* rig : {&inA, &inB}) {
        rig->ping.ResendDelay = 0;
        Send(*rig);
    }
    EXPECT_TRUE(a.TimerActive());
    EXPECT_TRUE(b.TimerActive());
    EXPECT_EQ(OutboundGroup::Process().RegisteredCount(), 0);
    // Nobody acknowledges: each timer resends six times, then reports the timeout on every run.
    ASSERT_TRUE(WaitFor([&] { return inA.timeouts.load() >= 2 && inB.timeouts.load() >= 2; }));
    EXPECT_EQ(inA.handler->SentPackets.load(), 7);
    EXPECT_EQ(inB.handler->SentPackets.load(), 7);
    EXPECT_EQ(inA.Reliable().size(), 7u);

    inA.handler->ClearMessages();
    EXPECT_TRUE(WaitFor([&] { return !a.TimerActive(); }));
    EXPECT_EQ(a.RegisteredCount(), 0);
    EXPECT_TRUE(b.TimerActive());  // its handler still waits
    EXPECT_TRUE(MessageHandler::IsRegistered(*inB.handler));

    // An acknowledged message leaves nothing to watch either; the next send starts the timer again.
    inA.ClearRecorded();
    Send(inA);
    EXPECT_TRUE(a.TimerActive());
    ASSERT_TRUE(WaitFor([&] { return inA.Reliable().size() >= 2; }));  // resent by a's timer
    Acknowledge(inA, 1);
    EXPECT_TRUE(WaitFor([&] { return !a.TimerActive(); }));
    EXPECT_FALSE(MessageHandler::IsRegistered(*inA.handler));

    inB.handler->ClearMessages();
    EXPECT_TRUE(WaitFor([&] { return !b.TimerActive(); }));
    EXPECT_EQ(OutboundGroup::Process().RegisteredCount(), 0);
}

TEST(OutboundGroupDefault, HandlersWithoutAGroupShareTheProcessWideOne) {
    Rig first, second;
    EXPECT_EQ(&first.handler->Group(), &OutboundGroup::Process());
    EXPECT_EQ(&second.handler->Group(), &OutboundGroup::Process());
    EXPECT_EQ(MessageHandler::OutboundCheckInterval(), OutboundGroup::Process().CheckInterval());
    OutboundGroup mine, fixed(25);
    Rig inMine(508, LogType::Error, &mine), inFixed(508, LogType::Error, &fixed);
    EXPECT_EQ(mine.CheckInterval(), 100);  // from its first handler
    EXPECT_EQ(fixed.CheckInterval(), 25);
    EXPECT_EQ(mine.HandlerCount(), 1);

    Send(inMine);
    EXPECT_TRUE(mine.TimerActive());
    EXPECT_TRUE(MessageHandler::IsRegistered(*inMine.handler));
    EXPECT_EQ(OutboundGroup::Process().RegisteredCount(), 0);
    Send(first);
    Send(second);
    EXPECT_TRUE(MessageHandler::TimerActive());
    EXPECT_EQ(OutboundGroup::Process().RegisteredCount(), 2);
    EXPECT_EQ(mine.RegisteredCount(), 1);
    first.handler->ClearMessages();
    second.handler->ClearMessages();
    inMine.handler->ClearMessages();
    EXPECT_TRUE(WaitFor([&] { return !MessageHandler::TimerActive() && !mine.TimerActive(); }));
}

TEST(OutboundGroupReassign, MovesMessagesAcrossGroupsAndOppositeMovesDoNotDeadlock) {
    OutboundGroup a(Never), b(Never);
    Rig from(508, LogType::Error, &a), to(508, LogType::Error, &b);
    const Bytes big = Pattern(600);
    Send(from, big);
    Send(from);
    MessageHandler::ReassignOutboundMessages(*from.handler, *to.handler);
    EXPECT_EQ(from.handler->OutboundMessageCount(), 0);
    EXPECT_EQ(to.handler->OutboundMessageCount(), 2);
    EXPECT_TRUE(MessageHandler::IsRegistered(*to.handler));
    EXPECT_EQ(b.RegisteredCount(), 1);
    to.handler->SendMessagesOnHold();
    EXPECT_EQ(to.Reliable().size(), 3u);
    EXPECT_TRUE(b.TimerActive());
    for (auto [id, index] : std::vector<std::pair<int, int>>{{1, 0}, {1, 1}, {2, 0}})
        Acknowledge(to, id, index);
    EXPECT_EQ(to.handler->OutboundMessageCount(), 0);

    // Moves both ways at once take the two locks in one order, or they would deadlock.
    for (int i = 0; i < 4; ++i) Send(from);
    std::latch start(2);
    auto mover = [&](MessageHandler& source, MessageHandler& target) {
        start.arrive_and_wait();
        for (int i = 0; i < 2000; ++i) MessageHandler::ReassignOutboundMessages(source, target);
    };
    std::thread forth(mover, std::ref(*from.handler), std::ref(*to.handler));
    std::thread back(mover, std::ref(*to.handler), std::ref(*from.handler));
    forth.join();
    back.join();
    EXPECT_EQ(from.handler->OutboundMessageCount() + to.handler->OutboundMessageCount(), 4);
}

struct Counter {
    std::atomic<int> runs{0};
    static void Run(void* counter) { ++static_cast<Counter*>(counter)->runs; }
};

TEST(DelayedTaskCancel, ForgetsTheScheduledRunsOfOneContextOnly) {
    Counter x, y;
    DelayedTask::Schedule(5, &Counter::Run, &x);
    DelayedTask::Schedule(5, &Counter::Run, &y);
    DelayedTask::Schedule(6, &Counter::Run, &x);
    EXPECT_TRUE(DelayedTask::Cancel(&Counter::Run, &x));
    RunOnWorkerAndWait(30);
    EXPECT_EQ(x.runs.load(), 0);
    EXPECT_EQ(y.runs.load(), 1);
}

TEST(DelayedTaskCancel, WaitsForARunInProgressAndCannotWaitForItself) {
    struct Blocking {
        std::latch entered{1}, release{1};
        std::atomic<bool> finished{false};
        static void Run(void* self) {
            auto& b = *static_cast<Blocking*>(self);
            b.entered.count_down();
            b.release.wait();
            b.finished = true;
        }
    } blocking;
    DelayedTask::Schedule(0, &Blocking::Run, &blocking);
    blocking.entered.wait();
    std::latch cancelling(1);
    bool finishedWhenCancelReturned = false;
    std::thread canceller([&] {
        cancelling.count_down();
        EXPECT_TRUE(DelayedTask::Cancel(&Blocking::Run, &blocking));
        finishedWhenCancelReturned = blocking.finished.load();
    });
    cancelling.wait();
    blocking.release.count_down();
    canceller.join();
    EXPECT_TRUE(finishedWhenCancelReturned);

    // From inside its own run: the successor it scheduled is dropped, and it is told it was not waited for.
    struct SelfCancelling {
        std::atomic<int> runs{0};
        std::atomic<int> cancelResult{-1};
        static void Run(void* self) {
            auto& s = *static_cast<SelfCancelling*>(self);
            ++s.runs;
            DelayedTask::Schedule(0, &SelfCancelling::Run, self);
            s.cancelResult = DelayedTask::Cancel(&SelfCancelling::Run, self) ? 1 : 0;
        }
    } self;
    DelayedTask::Schedule(0, &SelfCancelling::Run, &self);
    RunOnWorkerAndWait(20);
    EXPECT_EQ(self.runs.load(), 1);
    EXPECT_EQ(self.cancelResult.load(), 0);
}

TEST(OutboundGroupLifetime, GroupDestroyedWhileItsTimerRunsLeavesNothingScheduled) {
    auto group = std::make_unique<OutboundGroup>(2);
    {
        Rig rig(508, LogType::Error, group.get());
        rig.ping.ResendDelay = 0;
        Send(rig);
        ASSERT_TRUE(WaitFor([&] { return rig.Reliable().size() >= 3; }));  // the timer is running
        EXPECT_EQ(group->HandlerCount(), 1);
    }
    EXPECT_EQ(group->HandlerCount(), 0);
    group.reset();  // its next run is scheduled or in progress
    // A run left behind would now run on a destroyed group (the sanitizer builds catch that).
    RunOnWorkerAndWait(20);
}

TEST(OutboundGroupLifetimeDeathTest, MisuseAborts) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_DEATH(
        {
            auto* group = new OutboundGroup(Never);
            Rig rig(508, LogType::Error, group);
            delete group;
        },
        "message handlers of it still exist");
    EXPECT_DEATH(
        {
            auto* group = new OutboundGroup(1);
            auto rig = std::make_unique<Rig>(508, LogType::Error, group);
            rig->ping.ResendDelay = 0;
            rig->handler->SetRetransmissionTimeout([&] {
                rig->handler.reset();
                delete group;
            });
            Send(*rig);
            WaitFor([] { return false; });
        },
        "from inside its own timer run");
}

}  // namespace
}  // namespace Vantorel::UDP::Test
