// Clips: events (once each, in order, with arguments), tracks (interpolation, steps, component
// fields) and the clock an animator runs on.
#include <glm/gtc/quaternion.hpp>

#include "tests/animation/AnimationTestSupport.h"

using namespace Engine;
using namespace AnimTest;

namespace {

// Wraps a clip in a controller with a single state and no transitions, so the clip plays from the
// first frame and nothing interrupts it.
std::string OneState(const std::string& clip) {
    return R"({ "states": [ { "name": "Play", "clip": )" + clip + " } ] }";
}

// A one-second clip with an event at each edge and two sharing 0.5. When it loops, "end" of one
// pass and "a0" of the next fall due at the same moment, and the tests expect "end" first.
std::string MarkClip(bool loop) {
    // Listed out of order on purpose: playback goes by time, ties by listing.
    return std::string(R"({ "length": 1, "loop": )") + (loop ? "true" : "false") + R"(, "events": [
        { "time": 1.0, "operation": "Mark", "argument": "end" },
        { "time": 0.5, "operation": "Mark", "argument": "c1" },
        { "time": 0, "operation": "Mark", "argument": "a0" },
        { "time": 0.25, "operation": "Mark", "argument": "b" },
        { "time": 0.5, "operation": "Mark", "argument": "c2" } ] })";
}

TEST_F(AnimationFixture, EventsFireOnceEachInTimeOrder) {
    using V = std::vector<std::string>;
    const V once = {"r:a0", "r:b", "r:c1", "r:c2", "r:end"};
    // Two full passes of five events, then half a pass: the third stops at 0.5 and includes both
    // events there, making 14.
    const V looped = {"r:a0", "r:b",  "r:c1",  "r:c2", "r:end", "r:a0", "r:b",
                      "r:c1", "r:c2", "r:end", "r:a0", "r:b",   "r:c1", "r:c2"};
    struct Case {
        const char* name;
        bool loop;
        float speed;
        float dt;
        int frames;
        V expected;
    };
    // Clip time is frames x dt x speed: 12 x 0.125 = 1.5 s, 1 x 0.2 x 10 = 2 s, 2 x 0.2 x 3 = 1.2
    // s, and 2.5 s for both looping cases. In the third case the first frame reaches 0.6 and fires
    // four events, leaving "end" to the second. Large steps must yield the same list as small
    // ones.
    const std::vector<Case> cases = {
        {"small steps to past the end", false, 1, 0.125f, 12, once},
        {"one frame over the whole clip", false, 10, 0.2f, 1, once},
        {"two frames over several events each", false, 3, 0.2f, 2, once},
        {"looping, small steps, 2.5 loops", true, 1, 0.125f, 20, looped},
        {"looping, 2.5 loops in one frame", true, 12.5f, 0.2f, 1, looped},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Without clearing both, the previous case's animator would go on playing and its marks
        // would mix with this case's.
        scene.Clear();
        Fired().clear();
        Animator& a = MakeScreen(Parse(OneState(MarkClip(c.loop))));
        a.SetSpeed(c.speed);
        Frames(c.frames, c.dt);
        EXPECT_EQ(Fired(), c.expected);
    }
}

TEST_F(AnimationFixture, EventAtZeroFiresOnTheFrameTheStateIsEntered) {
    Animator& a = MakeScreen(Parse(R"({ "parameters": [ { "name": "go", "type": "trigger" } ],
      "states": [ { "name": "Idle", "transitions": [ { "to": "Play", "conditions": [ { "parameter": "go" } ] } ] },
                  { "name": "Play", "clip": )" +
                                   MarkClip(false) + " } ] }"));
    // Idle has no clip and its one transition waits for the trigger, so these frames must record
    // nothing.
    Frames(3);
    EXPECT_TRUE(Fired().empty());
    a.SetTrigger("go");
    // The entering frame fires the event at 0 but does not advance the clip. The next frame brings
    // it to 0.125 and the one after to 0.25, where "b" is due; had the entering frame counted, "b"
    // would come one frame earlier.
    Frames(1);
    EXPECT_EQ(Fired(), (std::vector<std::string>{"r:a0"}));
    Frames(1);
    EXPECT_EQ(Fired(), (std::vector<std::string>{"r:a0"}));
    Frames(1);
    EXPECT_EQ(Fired(), (std::vector<std::string>{"r:a0", "r:b"}));
}

TEST_F(AnimationFixture, EventsCallTheOperationOnEveryComponentOfTheNodeWithItsArgument) {
    LogCapture log;
    Animator& a = MakeScreen(Parse(OneState(R"({ "length": 0.5, "loop": true, "events": [
        { "time": 0, "operation": "MarkInt", "argument": 7 },
        { "time": 0.1, "operation": "MarkFloat", "argument": 0.5 },
        { "time": 0.2, "operation": "MarkBool", "argument": true },
        { "time": 0.3, "operation": "Mark", "argument": "hello" },
        { "time": 0.4, "operation": "NoSuchOperation" },
        { "time": 0.45, "operation": "OnAnimationFinished" } ] })")));
    Node& node = a.GetNode();
    // A second recorder on the animator's own node: each event must reach both, first "r" and then
    // "s", in the order they were added.
    node.AddComponent<EventRecorder>()->label = "s";
    node.FindPath("Panel")->AddComponent<EventRecorder>()->label = "child";  // not the animator's node
    Frames(4);  // to 0.5: the loop's second pass starts with MarkInt again
    const std::vector<std::string> expected = {
        "r:int 7", "s:int 7", "r:float 0.500000", "s:float 0.500000", "r:bool true", "s:bool true",
        "r:hello", "s:hello", "r:finished",       "s:finished",       "r:int 7",     "s:int 7"};
    EXPECT_EQ(Fired(), expected);
    // Twelve frames in total make 1.5 s, three passes of the 0.5 s clip.
    Frames(8);
    // The unknown operation comes up in all three passes but is reported once, so a looping clip
    // does not flood the log.
    EXPECT_EQ(log.Count(LogType::Warning, "'NoSuchOperation'"), 1) << log.All();
    // One "finished" per pass, at 0.45, 0.95 and 1.45 s. The unknown operation just before it must
    // not stop the later events.
    EXPECT_EQ(std::count(Fired().begin(), Fired().end(), "r:finished"), 3);
}

// The tracks cover different cases: keys spanning the whole clip, a scale that ends halfway, a
// boolean that steps without blending, and a colour whose first key comes after the start.
TEST_F(AnimationFixture, TracksInterpolateClampAndStep) {
    Animator& a = MakeScreen(Parse(OneState(R"({ "length": 1, "tracks": [
        { "path": "Panel", "property": "position", "keys": [ { "time": 0, "value": [0, 0, 0] }, { "time": 1, "value": [10, 20, 30] } ] },
        { "path": "Panel", "property": "scale", "keys": [ { "time": 0, "value": [1, 1, 1] }, { "time": 0.5, "value": [2, 2, 2] } ] },
        { "path": "Panel", "property": "rotation", "keys": [ { "time": 0, "value": [0, 0, 0] }, { "time": 1, "value": [0, 90, 0] } ] },
        { "path": "Panel/Title", "property": "shown",
          "keys": [ { "time": 0, "value": true }, { "time": 0.5, "value": false }, { "time": 0.75, "value": true } ] },
        { "path": "Panel", "property": "Image.color",
          "keys": [ { "time": 0.25, "value": [1, 1, 1, 0] }, { "time": 0.75, "value": [0, 1, 1, 1] } ] } ] })")));
    Node& panel = *a.GetNode().FindPath("Panel");
    Node& title = *a.GetNode().FindPath("Panel/Title");
    auto* image = panel.GetComponent<TestImage>();
    struct Row {
        int frames;  // of 0.25 s
        glm::vec3 position;
        float scale;
        float yaw;
        bool titleShown;
        glm::vec4 color;
    };
    // At 0.25 s the position is a quarter of the way (2.5, 5, 7.5), and the scale is halfway to
    // its key at 0.5, so 1.5. At 0.5 s the colour is midway between its keys at 0.25 and 0.75, so
    // red and alpha are both 0.5. The last row is at 1.25 s, past the clip's end.
    const std::vector<Row> rows = {
        {1, {2.5f, 5, 7.5f}, 1.5f, 22.5f, true, {1, 1, 1, 0}},
        {2, {5, 10, 15}, 2, 45, false, {0.5f, 1, 1, 0.5f}},  // exactly on the "false" key
        {3, {7.5f, 15, 22.5f}, 2, 67.5f, true, {0, 1, 1, 1}},
        {5, {10, 20, 30}, 2, 90, true, {0, 1, 1, 1}},  // held after the end
    };
    int done = 0;
    for (const Row& r : rows) {
        SCOPED_TRACE("after frame " + std::to_string(r.frames));
        // Rows hold frame counts from the start, so just the difference is run: 1, 1, 1 and then 2
        // frames.
        Frames(r.frames - done, 0.25f);
        done = r.frames;
        for (int i = 0; i < 3; ++i) EXPECT_NEAR(panel.LocalPosition()[i], r.position[i], 1e-4f);
        EXPECT_NEAR(panel.LocalScale().x, r.scale, 1e-5f);
        // Rotation keys are Euler angles in degrees, while glm builds the quaternion from radians.
        const glm::quat expected(glm::radians(glm::vec3(0, r.yaw, 0)));
        // q and -q are the same rotation, so the absolute dot product is compared with 1 instead
        // of the components.
        EXPECT_NEAR(std::fabs(glm::dot(panel.LocalRotation(), expected)), 1.0f, 1e-5f);
        EXPECT_EQ(title.IsShown(), r.titleShown);
        for (int i = 0; i < 4; ++i) EXPECT_NEAR(image->color[i], r.color[i], 1e-5f);
    }
}

// Two animators play the same clip side by side and differ just in the clock they follow, as a
// loading screen does over a paused game.
TEST_F(AnimationFixture, UnscaledAnimatorPlaysWhileTheGameClockIsStopped) {
    const std::string controller = OneState(R"({ "length": 0.5, "tracks": [
        { "path": "Panel", "property": "position", "keys": [ { "time": 0, "value": [0, 0, 0] }, { "time": 0.5, "value": [0, 50, 0] } ] } ],
        "events": [ { "time": 0.5, "operation": "OnAnimationFinished" } ] })");
    Animator& loading = MakeScreen(Parse(controller), "Loading");
    loading.unscaledTime = true;
    loading.GetNode().GetComponent<EventRecorder>()->label = "loading";
    Animator& game = MakeScreen(Parse(controller), "Game");
    game.GetNode().GetComponent<EventRecorder>()->label = "game";

    Time::SetTimeScale(0);
    Frames(2);
    // Two frames are 0.25 s of real time, half of the 0.5 s clip, so the unscaled panel is at 25
    // of 50 while the other has not moved.
    EXPECT_NEAR(loading.GetNode().FindPath("Panel")->LocalPosition().y, 25.0f, 1e-4f);
    EXPECT_NEAR(game.GetNode().FindPath("Panel")->LocalPosition().y, 0.0f, 1e-6f);
    Frames(2);
    EXPECT_EQ(Fired(), (std::vector<std::string>{"loading:finished"}));
    // The stopped animator must not have crept forward, or it would finish early once the clock
    // runs again.
    EXPECT_FLOAT_EQ(game.NormalizedTime(), 0.0f);

    Time::SetTimeScale(1);
    // Four frames now take the game animator through its whole clip. The loading clip does not
    // loop, so it adds no second "finished".
    Frames(4);
    EXPECT_EQ(Fired(), (std::vector<std::string>{"loading:finished", "game:finished"}));
}

// Replaces the animator's controller from inside one of its own clip events.
class Swapper : public Behaviour<Swapper> {
public:
    std::shared_ptr<const Controller> next;
    // Runs while the animator is in the middle of firing its clip's events, which is the situation
    // under test.
    void Swap() {
        // The pointer is moved out, so next has to be set again before another Swap.
        GetNode().GetComponent<Animator>()->UseController(std::move(next));
        Fired().push_back("swapped");
    }
    static void Describe(TypeBuilder<Swapper>& t) { t.Operation("Swap", &Swapper::Swap); }
};

TEST_F(AnimationFixture, EventThatReplacesTheControllerEndsTheOldClipsFrame) {
    // The fixture does not register this type, so the test does it before adding the component.
    TypeRegistry::RegisterComponent<Swapper>("Swapper");
    Animator& a = MakeScreen(Parse(OneState(R"({ "length": 1, "events": [
        { "time": 0.1, "operation": "Swap" }, { "time": 0.2, "operation": "Mark", "argument": "old" } ] })")));
    auto* swapper = a.GetNode().AddComponent<Swapper>();
    swapper->next = Parse(
        OneState(R"({ "length": 1, "events": [ { "time": 0, "operation": "Mark", "argument": "new" } ] })"));
    Frames(1, 0.25f);  // passes both old events; the second belongs to a controller that is gone
    EXPECT_EQ(Fired(), (std::vector<std::string>{"swapped"}));
    // The new controller starts on the frame after the swap, and its event at 0 fires then. "old"
    // must still be absent.
    Frames(1, 0.25f);
    EXPECT_EQ(Fired(), (std::vector<std::string>{"swapped", "r:new"}));
}

// Membership changes at once on SetShown, so the counts are checked without running a frame in
// between.
TEST_F(AnimationFixture, AnimatorsJoinTheSystemWhenShownAndLeaveWhenHiddenOrDestroyed) {
    Animator& a = MakeScreen(Parse(OneState(MarkClip(true))), "One");
    Animator& b = MakeScreen(Parse(OneState(MarkClip(true))), "Two");
    AnimationSystem& system = scene.System<AnimationSystem>();
    EXPECT_EQ(system.Count(), 2u);
    a.GetNode().SetShown(false);
    EXPECT_EQ(system.Count(), 1u);
    // Both recorders use the label "r", so if the hidden animator still played, the marks would
    // appear twice.
    Frames(4);  // only b plays
    EXPECT_EQ(Fired(), (std::vector<std::string>{"r:a0", "r:b", "r:c1", "r:c2"}));
    a.GetNode().SetShown(true);
    EXPECT_EQ(system.Count(), 2u);
    // Destroying is deferred to the end of a frame, so one has to run before the count drops.
    scene.Destroy(b.GetNode());
    Frames(1);
    EXPECT_EQ(system.Count(), 1u);
}

}  // namespace
