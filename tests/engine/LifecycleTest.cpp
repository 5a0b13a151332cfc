// The component lifecycle and showing/hiding semantics of the node tree.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>

#include "TestSupport.h"
#include "engine/core/TypeRegistry.h"

using namespace EngineTest;
using ::testing::ElementsAre;
using ::testing::IsEmpty;

// Builds small node trees, shows, hides, destroys or copies their nodes, runs frames, and checks
// what happened. In many tests a Recorder component writes its calls to a shared journal, and the
// expected list pins both which steps ran and in what order. TakeJournal() empties that journal,
// so tests call it after setup to drop the calls that adding components causes. The later tests
// look at handles, log lines, copied fields and transforms instead of, or besides, the journal.
class LifecycleTest : public EngineFixture {};

TEST_F(LifecycleTest, NestedNodesRunAwakeAndShownInPreOrderThenStartOnTheFirstFrame) {
    auto root = Engine::Node::Create("Root");
    root->AddComponent<Recorder>("root");
    auto child = root->CreateChild("Child");
    child->AddComponent<Recorder>("child");
    auto hidden = root->CreateChild("Hidden");
    hidden->SetShown(false);
    // The node is already hidden when its component arrives, so joining the scene must not wake
    // it.
    hidden->AddComponent<Recorder>("hidden");
    EXPECT_THAT(TakeJournal(), IsEmpty()) << "a tree outside any scene runs no steps";

    // Joining the scene wakes the shown part of the tree at once, without a frame. Each node gets
    // Awake and OnShown before the walk goes down to its child.
    scene.AddRoot(root);
    EXPECT_THAT(TakeJournal(), ElementsAre("root.Awake", "root.OnShown", "child.Awake", "child.OnShown"));

    scene.RunFrame(1.0f / 60);
    // Steps run phase by phase across the tree, not node by node: both Start calls come before the
    // first Update. No FixedUpdate is listed because 1/60 s is shorter than one fixed step of 1/50
    // s.
    EXPECT_THAT(TakeJournal(), ElementsAre("root.Start", "child.Start", "root.Update", "child.Update",
                                           "root.LateUpdate", "child.LateUpdate"));

    // The hidden node's component wakes the first time it is shown, and starts on the next frame.
    hidden->SetShown(true);
    EXPECT_THAT(TakeJournal(), ElementsAre("hidden.Awake", "hidden.OnShown"));
    scene.RunFrame(1.0f / 60);
    // Two frames add up to 0.033 s, past the 0.02 s of a fixed step, and the other nodes record
    // too, so only the relative order of two entries is checked.
    auto j = TakeJournal();
    auto start = std::find(j.begin(), j.end(), "hidden.Start");
    ASSERT_NE(start, j.end());
    EXPECT_LT(start, std::find(j.begin(), j.end(), "hidden.Update"));
}

TEST_F(LifecycleTest, ShowingOrHidingTwiceRunsStepsOnce) {
    auto& root = scene.CreateRoot("Root");
    auto screen = root.CreateChild("Screen");
    screen->AddComponent<Recorder>("screen");
    auto panel = screen->CreateChild("Panel");
    panel->AddComponent<Recorder>("panel");
    // The root is already in the scene, so adding the recorders woke them; their Awake and OnShown
    // are dropped here.
    TakeJournal();

    struct Case {
        bool show;
        std::vector<std::string> expected;
    };
    // The rows share one node and depend on their order: each starts from the state the row before
    // it left behind.
    const Case cases[] = {
        {false, {"screen.OnHidden", "panel.OnHidden"}},
        {false, {}},  // already hidden: nothing
        {true, {"screen.OnShown", "panel.OnShown"}},
        {true, {}},  // already shown: nothing
    };
    for (const auto& c : cases) {
        screen->SetShown(c.show);
        EXPECT_EQ(TakeJournal(), c.expected) << "SetShown(" << c.show << ")";
    }
}

TEST_F(LifecycleTest, HiddenDescendantsStayQuietWhenTheirParentToggles) {
    auto& root = scene.CreateRoot("Root");
    auto parent = root.CreateChild("Parent");
    auto child = parent->CreateChild("Child");
    child->AddComponent<Recorder>("child");
    // The child's own flag is now off, so toggling the parent below cannot change whether the
    // child is visible.
    child->SetShown(false);
    TakeJournal();

    parent->SetShown(false);
    parent->SetShown(true);
    EXPECT_THAT(TakeJournal(), IsEmpty());
    EXPECT_FALSE(child->IsShownInHierarchy());

    // Hiding the parent of a shown child hides it in the hierarchy but keeps its own flag.
    child->SetShown(true);
    // Drops the OnShown caused by the line above, leaving only what hiding the parent does.
    TakeJournal();
    parent->SetShown(false);
    EXPECT_TRUE(child->IsShown());
    EXPECT_FALSE(child->IsShownInHierarchy());
    EXPECT_THAT(TakeJournal(), ElementsAre("child.OnHidden"));
}

TEST_F(LifecycleTest, HiddenComponentsGetNoFramesAndResumeWithoutASecondStart) {
    auto& root = scene.CreateRoot("Root");
    root.AddComponent<Recorder>("r");
    // Uses up the single Start, so a second one after hiding and showing would appear in the final
    // list.
    Frames(1);
    root.SetShown(false);
    TakeJournal();
    Frames(2);
    EXPECT_THAT(TakeJournal(), IsEmpty());
    root.SetShown(true);
    Frames(1);
    auto j = TakeJournal();
    // Whether a fixed step falls into this one frame depends on the time gathered so far, so such
    // entries are removed before the exact comparison.
    std::erase(j, "r.FixedUpdate");
    EXPECT_THAT(j, ElementsAre("r.OnShown", "r.Update", "r.LateUpdate"));
}

TEST_F(LifecycleTest, FixedUpdateRunsAtFiftyStepsPerSecondOfGameTime) {
    auto& root = scene.CreateRoot("Root");
    root.AddComponent<Recorder>("r");
    Frames(1);  // Start
    TakeJournal();
    Frames(60);  // one second of game time
    auto j = TakeJournal();
    long fixed = std::count(j.begin(), j.end(), "r.FixedUpdate");
    // 60 frames of 1/60 s make one second, or 50 steps of 0.02 s. The tolerance of one covers time
    // carried over from the first frame and float rounding.
    EXPECT_NEAR(fixed, 50, 1);

    // With a scale of zero game time stands still, so no fixed step falls due, while Update still
    // runs once per frame. TearDown puts the scale back to 1.
    Engine::Time::SetTimeScale(0);
    Frames(60);
    j = TakeJournal();
    EXPECT_EQ(std::count(j.begin(), j.end(), "r.FixedUpdate"), 0) << "a paused game takes no fixed steps";
    EXPECT_EQ(std::count(j.begin(), j.end(), "r.Update"), 60) << "frames go on while paused";
}

TEST_F(LifecycleTest, DestructionHappensAtFrameEndAndHandlesReportIt) {
    auto& root = scene.CreateRoot("Root");
    auto victim = root.CreateChild("Victim");
    auto* rec = victim->AddComponent<Recorder>("v");
    victim->CreateChild("Grandchild")->AddComponent<Recorder>("g");
    Engine::Handle<Engine::Node> nodeHandle = victim->GetHandle();
    Engine::Handle<Recorder> componentHandle = rec->GetHandle<Recorder>();
    Engine::Handle<Engine::Node> never;
    // Gives up the test's own shared pointer; holding it would keep the node alive after the scene
    // lets go, and the handles could not report its end.
    victim.reset();
    Frames(1);
    TakeJournal();

    // Only marks the node for removal: the handle stays valid and the journal empty until the next
    // frame ends.
    scene.Destroy(*nodeHandle);
    EXPECT_TRUE(nodeHandle) << "still there until the frame ends";
    EXPECT_THAT(TakeJournal(), IsEmpty());
    Frames(1);
    auto j = TakeJournal();
    // The subtree goes with its parent. The frame may record other steps too, hence a superset,
    // which ignores order; the next check adds that OnHidden comes before OnDestroy.
    EXPECT_THAT(j, ::testing::IsSupersetOf({"v.OnHidden", "g.OnHidden", "v.OnDestroy", "g.OnDestroy"}));
    EXPECT_EQ(std::find(j.begin(), j.end(), "v.OnHidden") < std::find(j.begin(), j.end(), "v.OnDestroy"),
              true);
    EXPECT_FALSE(nodeHandle);
    EXPECT_TRUE(nodeHandle.IsDestroyed());
    EXPECT_EQ(componentHandle.Get(), nullptr);
    EXPECT_TRUE(componentHandle.IsDestroyed());
    EXPECT_FALSE(never.IsDestroyed()) << "an unset handle is empty, not destroyed";
    EXPECT_EQ(root.ChildCount(), 0u);
}

TEST_F(LifecycleTest, ComponentAddedDuringUpdateStartsNextFrame) {
    struct Spawner : Engine::Behaviour<Spawner> {
        // Update runs in both frames; without this flag the second one would spawn another child
        // and spoil the exact list.
        bool done = false;
        void Update() override {
            if (done) return;
            done = true;
            GetNode().CreateChild("Spawned")->AddComponent<Recorder>("s");
        }
    };
    scene.CreateRoot("Root").AddComponent<Spawner>();
    // In the first frame Update creates the child, which gets Awake and OnShown on the spot. Its
    // Start, Update and LateUpdate come in the second frame.
    Frames(2);
    auto j = TakeJournal();
    EXPECT_THAT(j, ElementsAre("s.Awake", "s.OnShown", "s.Start", "s.Update", "s.LateUpdate"));
}

TEST_F(LifecycleTest, AFailingStepIsLoggedAndTheFrameGoesOn) {
    struct Thrower : Engine::Behaviour<Thrower> {
        void Update() override { throw std::runtime_error("boom"); }
    };
    LogCatcher log;
    auto& root = scene.CreateRoot("Root");
    // The thrower is added ahead of the recorder, so the recorder's two Updates show that neither
    // the rest of the frame nor the next frame is lost.
    root.AddComponent<Thrower>();
    root.AddComponent<Recorder>("after");
    Frames(2);
    auto j = TakeJournal();
    EXPECT_EQ(std::count(j.begin(), j.end(), "after.Update"), 2);
    auto lines = log.Lines();
    ASSERT_FALSE(lines.empty());
    EXPECT_NE(lines[0].find("Thrower.Update on Root failed: boom"), std::string::npos) << lines[0];
}

TEST_F(LifecycleTest, TemplatesAreCopiedIndependentlyWithInnerReferencesRemapped) {
    struct Pointer : Engine::Behaviour<Pointer> {
        Engine::Handle<Engine::Node> target;
        Engine::Handle<Engine::Node> outside;
        int value = 1;
        // Lists the fields by name and member pointer; the test then checks how each of the three
        // comes through a copy.
        static void Describe(Engine::TypeBuilder<Pointer>& t) {
            t.Field("target", &Pointer::target);
            t.Field("outside", &Pointer::outside);
            t.Field("value", &Pointer::value);
        }
    };
    Engine::TypeRegistry::RegisterComponent<Pointer>("TestPointer");

    auto& world = scene.CreateRoot("World");
    // Made outside the scene and never added to it, so the template stays a plain source for
    // copies, as the last check confirms.
    auto templ = Engine::Node::Create("Fly");
    auto wing = templ->CreateChild("Wing");
    wing->SetLocalPosition({1, 2, 3});
    auto* p = templ->AddComponent<Pointer>();
    // One handle points inside the template and one outside, since copying treats them
    // differently: the first must follow the copy, the second must not change.
    p->target = wing;
    p->outside = world.GetHandle();

    Engine::Node& a = scene.Instantiate(*templ, &world);
    Engine::Node& b = scene.Instantiate(*templ, &world);
    auto* pa = a.GetComponent<Pointer>();
    auto* pb = b.GetComponent<Pointer>();
    ASSERT_TRUE(pa && pb);
    EXPECT_EQ(pa->target.Get(), a.FindChild("Wing")) << "references inside the template point into the copy";
    EXPECT_EQ(pb->target.Get(), b.FindChild("Wing"));
    EXPECT_EQ(pa->outside.Get(), &world) << "references outside stay as they were";

    // Changes only the first copy; the second copy and the template must keep 1 and (1, 2, 3),
    // which shows that they share no state.
    pa->value = 7;
    a.FindChild("Wing")->SetLocalPosition({9, 9, 9});
    EXPECT_EQ(pb->value, 1);
    EXPECT_EQ(b.FindChild("Wing")->LocalPosition(), glm::vec3(1, 2, 3));
    EXPECT_EQ(wing->LocalPosition(), glm::vec3(1, 2, 3)) << "the template itself is untouched";
    EXPECT_EQ(templ->GetScene(), nullptr);
}

TEST_F(LifecycleTest, WorldTransformFollowsParents) {
    auto& root = scene.CreateRoot("Root");
    root.SetLocalPosition({10, 0, 0});
    root.SetLocalEulerDegrees({0, 90, 0});
    root.SetLocalScale({2, 2, 2});
    auto child = root.CreateChild("Child");
    child->SetLocalPosition({0, 0, 1});
    // Scale, then rotation, then translation: (0, 0, 1) doubles to (0, 0, 2), the 90 degree turn
    // about Y takes it to (2, 0, 0), and the root's position makes it (12, 0, 0).
    glm::vec3 w = child->WorldPosition();
    EXPECT_NEAR(w.x, 12, 1e-4);
    EXPECT_NEAR(w.y, 0, 1e-4);
    EXPECT_NEAR(w.z, 0, 1e-4);
    // The way back: 5 above the root in the world, unchanged by a turn about Y and divided by the
    // scale of 2, gives a local y of 2.5.
    child->SetWorldPosition({10, 5, 0});
    EXPECT_NEAR(child->LocalPosition().y, 2.5f, 1e-4);
}
