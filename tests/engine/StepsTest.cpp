// Resumable steps: waits on the game clock, the real clock, predicates and frames; stopping.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "TestSupport.h"
#include "engine/core/Coroutine.h"

using namespace EngineTest;

namespace {

// Starts coroutines on a Host component and drives them with frames, checking when each resumes
// and what ends it. The tasks below report through references to locals of the test, so those must
// outlive the task. StartCoroutine runs a task up to its first wait; later parts run inside
// Frames(). The handle it returns tells whether the task is still running, and scene.Steps() how
// many are left.
struct Host : Engine::Behaviour<Host> {};

Engine::Task CountFrames(int& frames) {
    while (true) {
        // Counts before waiting, so the counter is already 1 when StartCoroutine returns.
        ++frames;
        co_await Engine::NextFrame{};
    }
}

Engine::Task WaitThenMark(bool real, float seconds, bool& done) {
    if (real)
        co_await Engine::WaitRealSeconds(seconds);
    else
        co_await Engine::WaitSeconds(seconds);
    done = true;
}

Engine::Task Inner(std::vector<std::string>& log) {
    log.push_back("inner start");
    co_await Engine::NextFrame{};
    log.push_back("inner end");
}

Engine::Task Outer(std::vector<std::string>& log) {
    log.push_back("outer start");
    co_await Inner(log);
    log.push_back("outer end");
}

Engine::Task Failing() {
    // Waits first, so that the exception is thrown inside a frame and not inside StartCoroutine.
    co_await Engine::NextFrame{};
    throw std::runtime_error("step broke");
}

}  // namespace

class StepsTest : public EngineFixture {
protected:
    // The scene owns the node and its component; the reference is good until the node is
    // destroyed.
    Host& MakeHost() { return *scene.CreateRoot("Host").AddComponent<Host>(); }
};

TEST_F(StepsTest, GameClockWaitsStopWhileTimeScaleIsZeroRealClockWaitsDoNot) {
    Host& host = MakeHost();
    bool game = false, real = false;
    host.StartCoroutine(WaitThenMark(false, 0.5f, game));
    host.StartCoroutine(WaitThenMark(true, 0.5f, real));
    Engine::Time::SetTimeScale(0);
    Frames(60);  // one real second
    EXPECT_FALSE(game);
    EXPECT_TRUE(real);
    Engine::Time::SetTimeScale(1);
    // 29 frames of 1/60 s are 0.483 s, just short of the 0.5 s wait. Two more make 0.517 s; a
    // single one would land right on the limit, where float rounding decides.
    Frames(29);
    EXPECT_FALSE(game) << "0.483 s of game time passed";
    Frames(2);
    EXPECT_TRUE(game);
}

TEST_F(StepsTest, AStepRunsAtOnceUpToItsFirstWaitThenOncePerFrame) {
    Host& host = MakeHost();
    int frames = 0;
    auto step = host.StartCoroutine(CountFrames(frames));
    EXPECT_EQ(frames, 1);
    Frames(3);
    EXPECT_EQ(frames, 4);
    host.StopCoroutine(step);
    EXPECT_FALSE(step.IsRunning());
    Frames(3);
    EXPECT_EQ(frames, 4);
}

TEST_F(StepsTest, ZeroSecondWaitsAndPredicatesStillWaitForTheNextFrame) {
    Host& host = MakeHost();
    bool done = false;
    host.StartCoroutine(WaitThenMark(false, 0.0f, done));
    EXPECT_FALSE(done);
    Frames(1);
    EXPECT_TRUE(done);

    bool flag = false;
    int resumed = 0;
    // The lambda captures nothing and takes its data as parameters: parameters are kept in the
    // coroutine's frame, while captures live in the lambda object and can be gone when the task
    // resumes.
    auto waiter = [](bool& f, int& r) -> Engine::Task {
        co_await Engine::WaitUntil([&f] { return f; });
        ++r;
    };
    host.StartCoroutine(waiter(flag, resumed));
    Frames(3);
    EXPECT_EQ(resumed, 0);
    flag = true;
    Frames(1);
    EXPECT_EQ(resumed, 1);
}

TEST_F(StepsTest, NamedPredicatesMayOwnWhatTheyTest) {
    // Owning predicates are named locals (a temporary one does not compile); the shared state
    // must survive every wait with its count intact.
    auto owned = [](std::shared_ptr<int> value, int& seen) -> Engine::Task {
        auto ready = [value] { return *value > 0; };
        co_await Engine::WaitUntil(ready);
        auto pending = [value] { return *value < 2; };
        co_await Engine::WaitWhile(pending);
        seen = *value;
    };
    Host& host = MakeHost();
    auto value = std::make_shared<int>(0);
    int seen = 0;
    host.StartCoroutine(owned(value, seen));
    Frames(2);
    *value = 1;
    // At 1 the first wait ends, but the second holds while the value is below 2, so seen is still
    // 0.
    Frames(2);
    EXPECT_EQ(seen, 0);
    *value = 2;
    Frames(1);
    EXPECT_EQ(seen, 2);
    // The parameter and both predicates held copies of the pointer; a count of 1 means that the
    // finished task's frame is gone.
    EXPECT_EQ(value.use_count(), 1) << "the step released everything it held";
}

TEST_F(StepsTest, AwaitingAnotherTaskRunsItToItsEnd) {
    Host& host = MakeHost();
    std::vector<std::string> log;
    host.StartCoroutine(Outer(log));
    EXPECT_THAT(log, ::testing::ElementsAre("outer start", "inner start"));
    // One frame is enough for both: when Inner ends, Outer goes on in the same frame instead of
    // waiting for another.
    Frames(1);
    EXPECT_THAT(log, ::testing::ElementsAre("outer start", "inner start", "inner end", "outer end"));
    EXPECT_EQ(scene.Steps().Count(), 0u);
}

TEST_F(StepsTest, HidingOrDestroyingTheOwnerStopsItsSteps) {
    Host& host = MakeHost();
    int frames = 0;
    auto step = host.StartCoroutine(CountFrames(frames));
    // Hiding stops the task at once, before a frame runs, so the counter stays at 1.
    host.GetNode().SetShown(false);
    EXPECT_FALSE(step.IsRunning());
    Frames(2);
    EXPECT_EQ(frames, 1);

    LogCatcher log;
    EXPECT_FALSE(host.StartCoroutine(CountFrames(frames)).IsRunning()) << "a hidden owner cannot start steps";
    EXPECT_EQ(log.Lines().size(), 1u);

    host.GetNode().SetShown(true);
    // A shown owner can start tasks again. Destroying it takes effect at the end of the frame, so
    // one frame has to pass before the checks.
    auto again = host.StartCoroutine(CountFrames(frames));
    scene.Destroy(host.GetNode());
    Frames(1);
    EXPECT_FALSE(again.IsRunning());
    EXPECT_EQ(scene.Steps().Count(), 0u);
}

TEST_F(StepsTest, AFailingStepIsLoggedAndRemoved) {
    Host& host = MakeHost();
    LogCatcher log;
    auto step = host.StartCoroutine(Failing());
    Frames(1);
    EXPECT_FALSE(step.IsRunning());
    // Must hold before the first line is read below.
    ASSERT_EQ(log.Lines().size(), 1u);
    EXPECT_THAT(log.Lines()[0], ::testing::HasSubstr("step broke"));
}
