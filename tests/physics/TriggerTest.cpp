// Triggers: enter, stay and exit on both nodes, volumes moved by code, layers, and callbacks that
// hide or destroy what they are told about.
#include "tests/physics/PhysicsTestSupport.h"

using namespace Engine;
using namespace PhysicsTest;

namespace {

using Strings = std::vector<std::string>;

// Hides or destroys a node when its trigger enters.
class OnEnter : public Behaviour<OnEnter> {
public:
    enum class Act { HideOther, DestroyOther, DestroySelf, HideSelf };
    Act act = Act::HideOther;
    void OnTriggerEnter(Collider& other) override {
        Events().push_back(GetNode().Name() + ".act(" + other.GetNode().Name() + ")");
        switch (act) {
            case Act::HideOther:
                other.GetNode().SetShown(false);
                break;
            case Act::DestroyOther:
                GetScene()->Destroy(other.GetNode());
                break;
            case Act::DestroySelf:
                GetScene()->Destroy(GetNode());
                break;
            case Act::HideSelf:
                GetNode().SetShown(false);
                break;
        }
    }
};

class TriggerFixture : public PhysicsFixture {
protected:
    // An aiming volume (trigger, no body) parked away from a fixed anchor that has a body.
    void SetUpVolumeAndAnchor() {
        aim = &Box("Aim", {0, 100, 0}, {1, 1, 1}, true);
        aim->GetNode().AddComponent<TriggerLog>("aim");
        RigidBody& body = Body("Anchor", {5, 0, 0});
        body.isKinematic = true;
        anchor = &body.GetNode();
        anchor->AddComponent<TriggerLog>("anchor");
    }
    BoxCollider* aim = nullptr;
    Node* anchor = nullptr;
};

TEST_F(TriggerFixture, VolumeMovedByCodeEntersStaysAndLeavesOnTheNextStep) {
    SetUpVolumeAndAnchor();
    Steps(3);
    EXPECT_TRUE(TakeEvents().empty());

    aim->GetNode().SetLocalPosition({5.2f, 0.1f, 0});  // a press: the volume moves onto the anchor
    EXPECT_TRUE(TakeEvents().empty());
    Steps(1);
    EXPECT_EQ(TakeEvents(), (Strings{"aim.Enter(Anchor)", "anchor.Enter(Aim)"}));
    Steps(2);
    EXPECT_EQ(TakeEvents(),
              (Strings{"aim.Stay(Anchor)", "anchor.Stay(Aim)", "aim.Stay(Anchor)", "anchor.Stay(Aim)"}));
    EXPECT_EQ(Physics().TriggerPairCount(), 1u);

    aim->GetNode().SetLocalPosition({5.2f, 100, 0});  // released: parked away
    Steps(1);
    EXPECT_EQ(TakeEvents(), (Strings{"aim.Exit(Anchor)", "anchor.Exit(Aim)"}));
    Steps(3);
    EXPECT_TRUE(TakeEvents().empty());
    EXPECT_EQ(Physics().TriggerPairCount(), 0u);
}

TEST_F(TriggerFixture, FallingBodyPassesThroughAStaticTrigger) {
    Box("Zone", {0, 0, 0}, {4, 1, 4}, true).GetNode().AddComponent<TriggerLog>("zone");
    RigidBody& body = Body("Spider", {0, 3, 0}, glm::vec3(0.5f));
    body.GetNode().AddComponent<TriggerLog>("spider");
    // The steps' callbacks, repeated steps written once.
    Strings seen;
    for (int i = 0; i < 100; ++i) {
        Steps(1);
        std::string step;
        for (auto& e : TakeEvents()) step += (step.empty() ? "" : " ") + e;
        if (!step.empty() && (seen.empty() || seen.back() != step)) seen.push_back(step);
    }
    EXPECT_EQ(seen, (Strings{"zone.Enter(Spider) spider.Enter(Zone)", "zone.Stay(Spider) spider.Stay(Zone)",
                             "zone.Exit(Spider) spider.Exit(Zone)"}));
    EXPECT_LT(body.Position().y, -3.0f);  // a trigger stops nothing
}

TEST_F(TriggerFixture, PairsAreReportedInJoinOrderWithExitsFirst) {
    aim = &Box("Aim", {0, 0, 0}, {10, 1, 1}, true);
    aim->GetNode().AddComponent<TriggerLog>("aim");
    const char* names[] = {"C", "A", "B"};
    for (int i = 0; i < 3; ++i) Box(names[i], {-2.0f + 2.0f * i, 0, 0}, {0.5f, 0.5f, 0.5f});
    Steps(1);
    EXPECT_EQ(TakeEvents(), (Strings{"aim.Enter(C)", "aim.Enter(A)", "aim.Enter(B)"}));
    scene.FindRoot("A")->SetLocalPosition({0, 50, 0});
    scene.FindRoot("B")->SetShown(false);
    scene.FindRoot("B")->SetShown(true);  // taken back out of a pool in the same frame
    Steps(1);
    EXPECT_EQ(TakeEvents(), (Strings{"aim.Exit(A)", "aim.Exit(B)", "aim.Stay(C)", "aim.Enter(B)"}));
}

TEST_F(TriggerFixture, LayersLimitWhatATriggerSees) {
    BoxCollider& volume = Box("Aim", {0, 0, 0}, {4, 4, 4}, true);
    volume.GetNode().AddComponent<TriggerLog>("aim");
    volume.layer = 5;
    volume.collisionMask = 1u << 2;  // anchors only
    Box("Anchor", {1, 0, 0}, {1, 1, 1}).layer = 2;
    Box("Grass", {-1, 0, 0}, {1, 1, 1}).layer = 3;
    BoxCollider& deaf = Box("Deaf", {0, 1, 0}, {1, 1, 1});
    deaf.layer = 2;
    deaf.collisionMask = ~(1u << 5);  // does not want the volume: no pair either
    Steps(2);
    EXPECT_EQ(TakeEvents(), (Strings{"aim.Enter(Anchor)", "aim.Stay(Anchor)"}));

    volume.collisionMask |= 1u << 3;  // changed at run time: seen from the next step
    Steps(1);
    EXPECT_EQ(TakeEvents(), (Strings{"aim.Stay(Anchor)", "aim.Enter(Grass)"}));
}

TEST_F(TriggerFixture, ABodysOwnTriggerNeverReportsItsOwnColliders) {
    RigidBody& spider = Body("Spider", {0, 0, 0});
    spider.useGravity = false;
    auto* eat = spider.GetNode().AddComponent<SphereCollider>();
    eat->isTrigger = true;
    eat->radius = 1.0f;
    spider.GetNode().AddComponent<TriggerLog>("spider");
    Box("Fly", {3, 0, 0}, {0.2f, 0.2f, 0.2f});
    Steps(3);
    EXPECT_TRUE(TakeEvents().empty());
    spider.SetVelocity({20, 0, 0});  // the eat trigger rides with the body onto the fly
    Steps(8);
    auto events = TakeEvents();
    ASSERT_FALSE(events.empty());
    EXPECT_EQ(events.front(), "spider.Enter(Fly)");
}

TEST_F(TriggerFixture, HidingTheOtherInsideACallbackEndsItsCallsAndItsPartnerGetsTheExit) {
    // The spider's eat trigger returns the fly to its pool as soon as it touches it.
    Node& spider = Box("Spider", {0, 0, 0}, {2, 2, 2}, true).GetNode();
    spider.AddComponent<OnEnter>()->act = OnEnter::Act::HideOther;
    spider.AddComponent<TriggerLog>("spider");
    Node& fly = Box("Fly", {0.5f, 0, 0}, {0.5f, 0.5f, 0.5f}).GetNode();
    fly.AddComponent<TriggerLog>("fly");
    Steps(1);
    // The trigger's second component and the fly's are not called: the fly left in the first one.
    EXPECT_EQ(TakeEvents(), (Strings{"Spider.act(Fly)"}));
    Steps(1);
    EXPECT_EQ(TakeEvents(), (Strings{"spider.Exit(Fly)"}));
    Steps(1);
    EXPECT_TRUE(TakeEvents().empty());
    fly.SetShown(true);  // out of the pool again
    Steps(1);
    EXPECT_EQ(TakeEvents(), (Strings{"Spider.act(Fly)"}));
}

TEST_F(TriggerFixture, DestroyingNodesInsideCallbacksIsSafe) {
    for (auto act : {OnEnter::Act::DestroyOther, OnEnter::Act::DestroySelf, OnEnter::Act::HideSelf}) {
        SCOPED_TRACE(static_cast<int>(act));
        Events().clear();
        Node& mower = Box("Mower", {0, 0, 0}, {2, 2, 2}, true).GetNode();
        mower.AddComponent<OnEnter>()->act = act;
        mower.AddComponent<TriggerLog>("mower");
        Node& stem = Box("Stem", {0.5f, 0, 0}, {0.5f, 0.5f, 0.5f}).GetNode();
        stem.AddComponent<TriggerLog>("stem");
        Node& other = Box("Other", {-0.5f, 0, 0}, {0.5f, 0.5f, 0.5f}).GetNode();
        other.AddComponent<TriggerLog>("other");
        Steps(1);
        const auto first = TakeEvents();
        Steps(2);
        const auto later = TakeEvents();
        switch (act) {
            case OnEnter::Act::DestroyOther:
                // Destruction waits for the frame's end: this step's calls go on, then the
                // partners of the destroyed nodes get their exits.
                EXPECT_EQ(first, (Strings{"Mower.act(Stem)", "mower.Enter(Stem)", "stem.Enter(Mower)",
                                          "Mower.act(Other)", "mower.Enter(Other)", "other.Enter(Mower)"}));
                EXPECT_EQ(later, (Strings{"mower.Exit(Stem)", "mower.Exit(Other)"}));
                break;
            case OnEnter::Act::DestroySelf:
                EXPECT_EQ(first, (Strings{"Mower.act(Stem)", "mower.Enter(Stem)", "stem.Enter(Mower)",
                                          "Mower.act(Other)", "mower.Enter(Other)", "other.Enter(Mower)"}));
                EXPECT_EQ(later, (Strings{"stem.Exit(Mower)", "other.Exit(Mower)"}));
                break;
            default:  // HideSelf
                EXPECT_EQ(first, (Strings{"Mower.act(Stem)"}));
                EXPECT_TRUE(later.empty()) << later.size();  // the pairs never began
                break;
        }
        scene.Clear();
        Steps(1);
    }
}

TEST_F(TriggerFixture, CapsuleRadiusSetAtRunTimeWidensTheVolume) {
    auto* volume = Place("Aim", {0, 0, 0}).AddComponent<CapsuleCollider>();
    volume->isTrigger = true;
    volume->direction = 2;
    volume->radius = 0.5f;
    volume->GetNode().AddComponent<TriggerLog>("aim");
    Box("Fly", {1.5f, 0, 0}, {0.2f, 0.2f, 0.2f});
    Steps(2);
    EXPECT_TRUE(TakeEvents().empty());
    volume->radius = 2.0f;  // the AutoTarget stat
    Steps(1);
    EXPECT_EQ(TakeEvents(), (Strings{"aim.Enter(Fly)"}));
}

}  // namespace

namespace {

template <int N>
struct LateSystem : Engine::FrameSystem {
    int steps = 0;
    void FixedStep(float) override { ++steps; }
};

// The first sound or animation of a kind may be started from a trigger callback: a system created
// there joins the frame without disturbing the fixed step that is running.
class StartsSystems : public Behaviour<StartsSystems> {
public:
    void OnTriggerEnter(Collider&) override {
        Scene& s = *GetScene();
        s.System<LateSystem<1>>();
        s.System<LateSystem<2>>();
        s.System<LateSystem<3>>();
        s.System<LateSystem<4>>();
        s.System<LateSystem<5>>();
    }
};

TEST_F(PhysicsFixture, SystemsCreatedInsideACallbackJoinTheFrame) {
    Box("Zone", {0, 0, 0}, {2, 2, 2}, true).GetNode().AddComponent<StartsSystems>();
    Box("Stone", {0, 0, 0}, {1, 1, 1});
    Steps(3);
    ASSERT_TRUE(scene.FindSystem<LateSystem<5>>());
    EXPECT_GE(scene.FindSystem<LateSystem<5>>()->steps, 2);
}

}  // namespace
