// The tutorial's small components: the zone that reports the spider's body, and the hand that
// holds its last pose.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/animation/Animator.h"
#include "engine/core/Scene.h"
#include "engine/core/Time.h"
#include "engine/physics/BoxCollider.h"
#include "engine/physics/RigidBody.h"
#include "engine/physics/SphereCollider.h"
#include "gameplay/GameplayRegistration.h"
#include "gameplay/TutorialColliderUtil.h"
#include "gameplay/TutorialHandAnimationUtil.h"
#include "shell/ShellRegistration.h"

namespace {

using Wispmarsh::TutorialColliderUtil;

// Puts a trigger zone at the origin of a small scene and logs its enter and exit events as text,
// so that a test can move bodies in and out and compare the whole log.
class TutorialZone : public ::testing::Test {
protected:
    void SetUp() override {
        Engine::Time::Reset();
        Engine::Scene::SetCurrent(&scene);
        zone = &scene.CreateRoot("CatchZone");
        auto* box = zone->AddComponent<Engine::BoxCollider>();
        // Centred on the origin, the box reaches 2 units each way, so a body at x = 20 is well
        // outside.
        box->size = {4, 4, 4};
        box->isTrigger = true;
        zone->AddComponent<TutorialColliderUtil>();
        // The events are static and the handlers capture this fixture, so the returned ids are
        // kept for unsubscribing in TearDown. A handler left behind would write to a destroyed
        // fixture.
        enter = TutorialColliderUtil::tutorialColliderUtilEnter.Subscribe(
            [this](Engine::Node& n) { events.push_back("enter " + n.Name()); });
        exit = TutorialColliderUtil::tutorialColliderUtilExit.Subscribe(
            [this](Engine::Node& n) { events.push_back("exit " + n.Name()); });
    }
    void TearDown() override {
        // Unsubscribing comes before the scene is cleared, so nothing raised while the zone goes
        // away reaches the log.
        TutorialColliderUtil::tutorialColliderUtilEnter.Unsubscribe(enter);
        TutorialColliderUtil::tutorialColliderUtilExit.Unsubscribe(exit);
        scene.Clear();
        Engine::Scene::SetCurrent(nullptr);
    }
    Engine::Node& Body(const std::string& tag) {
        Engine::Node& body = scene.CreateRoot(tag.empty() ? "Stone" : tag);
        body.SetTag(tag);
        body.SetWorldPosition({20, 0, 0});
        // Kinematic bodies ignore gravity and stay where the test puts them.
        body.AddComponent<Engine::RigidBody>()->isKinematic = true;
        body.AddComponent<Engine::SphereCollider>()->radius = 0.5f;
        return body;
    }
    void Steps(int n) {
        for (int i = 0; i < n; ++i) scene.RunFrame(0.02f);
    }

    Engine::Scene scene;
    Engine::Node* zone = nullptr;
    std::vector<std::string> events;
    std::uint64_t enter = 0, exit = 0;
};

TEST_F(TutorialZone, ReportsTheSpiderBodyComingAndGoingAndNothingElse) {
    Engine::Node& stone = Body("");
    Engine::Node& spider = Body("SpiderPhysicalBody");
    Steps(3);
    stone.SetWorldPosition({0, 0, 0});
    Steps(3);
    EXPECT_TRUE(events.empty());
    // The stone is still inside at the origin. At y = 1 the spider's sphere spans 0.5 to 1.5,
    // within the box's upper half.
    spider.SetWorldPosition({0, 1, 0});
    Steps(3);
    // The event carries the zone's node, not the body's, and comes once although the body stays
    // inside for several frames.
    EXPECT_EQ(events, std::vector<std::string>{"enter CatchZone"});
    spider.SetWorldPosition({20, 1, 0});
    Steps(3);
    EXPECT_EQ(events, (std::vector<std::string>{"enter CatchZone", "exit CatchZone"}));
}

TEST(TutorialHand, HoldsItsLastPoseUntilShownAgain) {
    Wispmarsh::RegisterShellTypes();
    Wispmarsh::RegisterGameplayTypes();
    Engine::Scene scene;
    Engine::Scene::SetCurrent(&scene);
    Engine::Node& hand = scene.CreateRoot("Hand");
    auto* animator = hand.AddComponent<Engine::Animator>();
    auto* util = hand.AddComponent<Wispmarsh::TutorialHandAnimationUtil>();
    // Called directly, so the test does not depend on a clip playing to its end.
    util->OnAnimationFinished();
    EXPECT_FALSE(animator->IsEnabled());
    // Hiding and showing the node is what must switch the animator back on.
    hand.SetShown(false);
    hand.SetShown(true);
    EXPECT_TRUE(animator->IsEnabled());
    // The scene is a local, so it is emptied and no longer current before it goes out of scope.
    scene.Clear();
    Engine::Scene::SetCurrent(nullptr);
}

}  // namespace
