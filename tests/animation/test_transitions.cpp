// State machine: transitions on parameter conditions, triggers, self-transitions and exit times.
#include "tests/animation/AnimationTestSupport.h"

using namespace Engine;
using namespace AnimTest;

namespace {

// Drives animators through small inline controllers and checks state and normalized time between
// frames. kMachine covers transitions on conditions, while ExitMachine builds a two-state
// controller for exit times. Frames last 0.125 s and the clips 1 s, so a frame of playback adds
// 0.125 to the normalized time. The order in which kMachine lists its transitions is itself under
// test, so moving or adding one can change the expected states.
const char* kMachine = R"({
  "parameters": [
    { "name": "mode", "type": "int" }, { "name": "open", "type": "bool" },
    { "name": "go", "type": "trigger" }, { "name": "again", "type": "trigger" },
    { "name": "speed", "type": "float", "default": 1 } ],
  "entry": "Idle",
  "states": [
    { "name": "Idle", "transitions": [
        { "to": "C", "conditions": [ { "parameter": "open", "mode": "true" } ] },
        { "to": "D", "conditions": [ { "parameter": "go" } ] },
        { "to": "D", "conditions": [ { "parameter": "speed", "mode": "greater", "value": 2.5 } ] } ] },
    { "name": "A", "clip": { "length": 1 } },
    { "name": "B", "clip": { "length": 1 } },
    { "name": "C", "transitions": [
        { "to": "Idle", "conditions": [ { "parameter": "open", "mode": "false" } ] },
        { "to": "D", "conditions": [ { "parameter": "mode", "mode": "greater", "value": 5 },
                                     { "parameter": "mode", "mode": "less", "value": 8 } ] } ] },
    { "name": "D", "transitions": [
        { "to": "Idle", "conditions": [ { "parameter": "go", "mode": "trigger" } ] },
        { "to": "Idle", "conditions": [ { "parameter": "mode", "mode": "notEquals", "value": 0 },
                                        { "parameter": "mode", "mode": "less", "value": 3 } ] } ] } ],
  "anyState": [
    { "to": "A", "conditions": [ { "parameter": "mode", "mode": "equals", "value": 3 } ] },
    { "to": "B", "conditions": [ { "parameter": "again" } ], "canTransitionToSelf": true } ]
})";

// One round of the table test: act runs, one frame passes, then the state is compared. A
// transition that needs a second frame therefore needs a second step.
struct Step {
    std::function<void(Animator&)> act;  // before the frame
    const char* state;                   // after the frame
};
struct MachineCase {
    const char* name;
    std::vector<Step> steps;
};

// For steps in which just a frame passes, to show that a state holds or that a kept trigger is
// used a frame later.
auto Nothing = [](Animator&) {};

TEST_F(AnimationFixture, TransitionsFollowConditionsInListedOrder) {
    const std::vector<MachineCase> cases = {
        {"int equals from any state", {{[](Animator& a) { a.SetInteger("mode", 3); }, "A"}, {Nothing, "A"}}},
        {"bool true then false",
         {{[](Animator& a) { a.SetBool("open", true); }, "C"},
          {Nothing, "C"},
          {[](Animator& a) { a.SetBool("open", false); }, "Idle"}}},
        {"float greater",
         {{[](Animator& a) { a.SetFloat("speed", 2.0f); }, "Idle"},
          {[](Animator& a) { a.SetFloat("speed", 3.0f); }, "D"}}},
        {"int greater and less together",
         {{[](Animator& a) { a.SetBool("open", true); }, "C"},
          {[](Animator& a) { a.SetInteger("mode", 9); }, "C"},
          {[](Animator& a) { a.SetInteger("mode", 6); }, "D"}}},
        {"int notEquals",
         {{[](Animator& a) { a.SetTrigger("go"); }, "D"},
          {[](Animator& a) { a.SetInteger("mode", 1); }, "Idle"}}},
        // D would go straight back to Idle on "go" if the trigger were still set.
        {"trigger consumed by the transition that used it",
         {{[](Animator& a) { a.SetTrigger("go"); }, "D"}, {Nothing, "D"}, {Nothing, "D"}}},
        {"trigger kept until a transition uses it",
         {{[](Animator& a) { a.SetBool("open", true); }, "C"},
          {[](Animator& a) { a.SetTrigger("go"); }, "C"},
          {[](Animator& a) { a.SetBool("open", false); }, "Idle"},
          {Nothing, "D"}}},
        {"reset trigger",
         {{[](Animator& a) {
               // Cleared before a frame can see it, so Idle's transition to D finds no trigger.
               a.SetTrigger("go");
               a.ResetTrigger("go");
           },
           "Idle"},
          {Nothing, "Idle"}}},
        {"first listed transition wins and leaves the other's trigger",
         {{[](Animator& a) {
               // Both transitions are ready, but the one to C is listed first and leaves "go" set.
               // Once "open" brings the machine back to Idle, the kept trigger leads to D on the
               // following frame.
               a.SetBool("open", true);
               a.SetTrigger("go");
           },
           "C"},
          {[](Animator& a) { a.SetBool("open", false); }, "Idle"},
          {Nothing, "D"}}},
        {"any state before the state's own",
         {{[](Animator& a) {
               // Idle's own transition to C is ready as well, but the anyState one to A on mode 3
               // is checked first.
               a.SetBool("open", true);
               a.SetInteger("mode", 3);
           },
           "A"}}},
        {"one transition per frame",
         {{[](Animator& a) {
               // Going from Idle to C uses up the frame, although C's conditions already hold too:
               // 6 is greater than 5 and less than 8. D follows one frame later.
               a.SetBool("open", true);
               a.SetInteger("mode", 6);
           },
           "C"},
          {Nothing, "D"}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A new animator for each case starts in Idle with default parameters, so no value or
        // trigger carries over from the case before.
        scene.Clear();
        Animator& a = MakeScreen(Parse(kMachine));
        EXPECT_EQ(a.CurrentState(), "Idle");
        for (std::size_t i = 0; i < c.steps.size(); ++i) {
            c.steps[i].act(a);
            Frames(1);
            EXPECT_EQ(a.CurrentState(), c.steps[i].state) << "after step " << i;
        }
    }
}

TEST_F(AnimationFixture, SameValueAgainDoesNotRestartUnlessSelfTransitionAllowed) {
    Animator& a = MakeScreen(Parse(kMachine));
    a.SetInteger("mode", 3);
    Frames(1);
    ASSERT_EQ(a.CurrentState(), "A");
    EXPECT_FLOAT_EQ(a.NormalizedTime(), 0.0f);
    Frames(2);
    EXPECT_FLOAT_EQ(a.NormalizedTime(), 0.25f);
    a.SetInteger("mode", 3);  // a screen asking for its entry again
    Frames(1);
    EXPECT_EQ(a.CurrentState(), "A");
    EXPECT_FLOAT_EQ(a.NormalizedTime(), 0.375f);

    // "again" may restart B while B plays; the trigger makes it happen once per call.
    a.SetInteger("mode", 0);
    // With mode still at 3, the transition to A, listed before the one to B, would pull the
    // machine out of B on the next frame.
    a.SetTrigger("again");
    Frames(1);
    ASSERT_EQ(a.CurrentState(), "B");
    Frames(3);
    EXPECT_FLOAT_EQ(a.NormalizedTime(), 0.375f);
    a.SetTrigger("again");
    Frames(1);
    EXPECT_EQ(a.CurrentState(), "B");
    EXPECT_FLOAT_EQ(a.NormalizedTime(), 0.0f);
    // Moving on to 0.125 shows that the restart used up the trigger; a trigger still set would put
    // B back at 0 again.
    Frames(1);
    EXPECT_FLOAT_EQ(a.NormalizedTime(), 0.125f);
}

// By default, a hide and show resets the animator at once, without waiting for a frame: state to
// the entry, mode to 0, speed to its declared default of 1. With keepStateWhenHidden, state,
// parameters and clip time all survive.
TEST_F(AnimationFixture, ShowingAgainStartsOverFromEntryWithDefaults) {
    Animator& a = MakeScreen(Parse(kMachine));
    a.SetInteger("mode", 3);
    Frames(1);
    ASSERT_EQ(a.CurrentState(), "A");
    a.GetNode().SetShown(false);
    a.GetNode().SetShown(true);
    EXPECT_EQ(a.CurrentState(), "Idle");
    EXPECT_EQ(a.GetInteger("mode"), 0);
    EXPECT_FLOAT_EQ(a.GetFloat("speed"), 1.0f);
    a.SetInteger("mode", 3);
    Frames(1);
    EXPECT_EQ(a.CurrentState(), "A");  // the entry plays again after a show

    a.keepStateWhenHidden = true;
    // Takes A to 0.25, so that a kept clip time can be told from a fresh start at 0.
    Frames(2);
    a.GetNode().SetShown(false);
    a.GetNode().SetShown(true);
    EXPECT_EQ(a.CurrentState(), "A");
    EXPECT_EQ(a.GetInteger("mode"), 3);
    EXPECT_FLOAT_EQ(a.NormalizedTime(), 0.25f);
}

// Repeated warnings are not merged: "nope" is reported twice, once for SetInteger and once for
// GetInteger, which falls back to 0.
TEST_F(AnimationFixture, UnknownOrMistypedParameterWarnsAndChangesNothing) {
    LogCapture log;
    Animator& a = MakeScreen(Parse(kMachine));
    a.SetInteger("nope", 3);
    a.SetBool("mode", true);
    a.SetTrigger("open");
    EXPECT_EQ(a.GetInteger("nope"), 0);
    // Had SetTrigger switched "open" on, this frame would have moved Idle to C.
    Frames(1);
    EXPECT_EQ(a.CurrentState(), "Idle");
    EXPECT_EQ(log.Count(LogType::Warning, "parameter 'nope' does not exist"), 2);
    EXPECT_EQ(log.Count(LogType::Warning, "parameter 'mode' has type int, not bool"), 1);
    EXPECT_EQ(log.Count(LogType::Warning, "parameter 'open' has type bool, not trigger"), 1);
}

// "Play" (clip of 1 s) goes to "Next" by its exit time, optionally also needing "ready".
std::string ExitMachine(bool loop, float exitTime, bool needsReady) {
    // Goes into the same transition object right after exitTime. The leading comma is part of this
    // text, so leaving it empty still gives valid JSON.
    std::string conditions =
        needsReady ? R"(, "conditions": [ { "parameter": "ready", "mode": "true" } ])" : "";
    return std::string(R"({ "parameters": [ { "name": "ready", "type": "bool" } ],
      "states": [
        { "name": "Play", "clip": { "length": 1, "loop": )") +
           (loop ? "true" : "false") + R"( },
          "transitions": [ { "to": "Next", "exitTime": )" +
           std::to_string(exitTime) + conditions + R"( } ] },
        { "name": "Next" } ] })";
}

// Frame n ends at n * 0.125 s. That step is exact in binary floating point, so rounding cannot
// move a switch to a neighbouring frame.
TEST_F(AnimationFixture, ExitTimeSwitchesOnTheFrameItIsReached) {
    struct Case {
        const char* name;
        bool loop;
        float exitTime;
        int readyBeforeFrame;  // 0: no condition
        int expectedFrame;     // frames of 0.125 s
    };
    // Exit times count clip lengths, so 1.5 is reached at frame 12, after the clip has ended.
    // Without a loop a passed exit time stays passed, and "ready" at frame 7 switches at frame 7.
    // With a loop, 0.75 comes round at frames 6 and 14, so "ready" at frame 7 has to wait for 14.
    const std::vector<Case> cases = {
        {"half of a clip", false, 0.5f, 0, 4},
        {"end of a clip", false, 1.0f, 0, 8},
        {"past the end of a clip that does not loop", false, 1.5f, 0, 12},
        {"condition met after the exit time, no loop: at once", false, 0.5f, 7, 7},
        {"looping, point passed each loop", true, 0.75f, 0, 6},
        {"looping, condition late: waits for the next loop", true, 0.75f, 7, 14},
        {"looping, exit time above 1 counts loops", true, 1.25f, 0, 10},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        scene.Clear();
        Animator& a = MakeScreen(Parse(ExitMachine(c.loop, c.exitTime, c.readyBeforeFrame > 0)));
        int switched = 0;
        // Twenty frames reach well past the latest expected switch at 14. If Next is never
        // entered, switched stays 0 and the check fails.
        for (int frame = 1; frame <= 20 && !switched; ++frame) {
            if (frame == c.readyBeforeFrame) a.SetBool("ready", true);
            Frames(1);
            if (a.CurrentState() == "Next") switched = frame;
        }
        EXPECT_EQ(switched, c.expectedFrame);
    }
}

// Switching the component off pauses it, unlike hiding its node, which starts it over. Ten frames
// would have carried the clip past its exit time of 0.5, yet it stays at 0.25, and two frames
// after switching on again it gets there.
TEST_F(AnimationFixture, SwitchedOffAnimatorHoldsItsState) {
    Animator& a = MakeScreen(Parse(ExitMachine(false, 0.5f, false)));
    Frames(2);
    a.SetEnabled(false);
    Frames(10);
    EXPECT_EQ(a.CurrentState(), "Play");
    EXPECT_FLOAT_EQ(a.NormalizedTime(), 0.25f);
    a.SetEnabled(true);
    Frames(2);
    EXPECT_EQ(a.CurrentState(), "Next");
}

}  // namespace
