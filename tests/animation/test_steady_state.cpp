// Playing animators allocate nothing per frame once they run: tracks, events and transitions.

#include "tests/animation/AnimationTestSupport.h"
#include "tests/support/AllocationCounter.h"

using namespace Engine;
using namespace AnimTest;

namespace {

// Runs 50 animators for 300 frames and expects no allocation in that time. Counter is the target
// of the clip events: its Tick operation adds each event's argument, and the total at the end
// shows that events really fired. Counting is switched on after setup and warm-up, and off again
// before the results are checked.
class Counter : public Behaviour<Counter> {
public:
    int ticks = 0;
    void Tick(int by) { ticks += by; }
    static void Describe(TypeBuilder<Counter>& t) { t.Operation("Tick", &Counter::Tick); }
};

TEST_F(AnimationFixture, PlayingAnimatorsAllocateNothingPerFrame) {
    if (!WISPMARSH_COUNTS_ALLOCATIONS) GTEST_SKIP() << "allocations are not counted under the sanitizers";
    TypeRegistry::RegisterComponent<Counter>("Counter");
    auto controller = Parse(R"({ "parameters": [ { "name": "flip", "type": "bool" } ],
      "states": [
        { "name": "A", "clip": { "length": 0.3, "loop": true,
            "tracks": [ { "path": "Panel", "property": "position", "keys": [ { "time": 0, "value": [0, 0, 0] }, { "time": 0.3, "value": [1, 2, 3] } ] },
                        { "path": "Panel", "property": "Image.color", "keys": [ { "time": 0, "value": [1, 1, 1, 0] }, { "time": 0.3, "value": [1, 1, 1, 1] } ] },
                        { "path": "Panel/Title", "property": "shown", "keys": [ { "time": 0, "value": true }, { "time": 0.2, "value": false } ] } ],
            "events": [ { "time": 0, "operation": "Tick", "argument": 1 }, { "time": 0.15, "operation": "Tick", "argument": 2 } ] },
          "transitions": [ { "to": "B", "conditions": [ { "parameter": "flip", "mode": "true" } ], "exitTime": 0.5 } ] },
        { "name": "B", "clip": { "length": 0.2, "events": [ { "time": 0.2, "operation": "Tick", "argument": 3 } ] },
          "transitions": [ { "to": "A", "conditions": [ { "parameter": "flip", "mode": "false" } ] } ] } ] })");
    std::vector<Animator*> animators;
    for (int i = 0; i < 50; ++i) {
        // Appended, not "S" + ...: GCC 12 at -O3 reports a false -Wrestrict on that form here.
        Animator& a = MakeScreen(controller, std::string("S").append(std::to_string(i)));
        a.GetNode().AddComponent<Counter>();
        animators.push_back(&a);
    }
    // Ten frames are about 0.17 s, short of A's 0.3 s loop, and "flip" is still false, so the
    // first loop wrap and the switches to B fall inside the counted part.
    Frames(10, 1 / 60.0f);  // binds tracks and settles

    AllocationCounter::allocations = 0;
    AllocationCounter::counting = true;
    for (int frame = 0; frame < 300; ++frame) {
        // "flip" becomes true at frames 0, 80, 160 and 240 and false at 40, 120, 200 and 280. A
        // waits for its exit time at half the clip, B leaves at once. The SetBool calls are
        // counted too.
        if (frame % 40 == 0)
            for (Animator* a : animators) a->SetBool("flip", frame % 80 == 0);
        scene.RunFrame(1 / 60.0f);
    }
    // Switched off first because the checks may allocate themselves.
    AllocationCounter::counting = false;
    EXPECT_EQ(AllocationCounter::allocations.load(), 0u);
    EXPECT_GT(animators[0]->GetNode().GetComponent<Counter>()->ticks, 20);
}

}  // namespace
