// Joints made and removed at run time: a body pinned to a hinged anchor swings on a fixed length,
// a fixed joint holds a body where it was, one joint switched from anchor to anchor, hinge limits
// and springs, world anchors that move with a teleported body.
#include <algorithm>
#include <glm/gtc/quaternion.hpp>

#include "tests/physics/PhysicsTestSupport.h"

using namespace Engine;
using namespace PhysicsTest;

namespace {

const RigidbodyConstraints kPlanar = RigidbodyConstraints::FreezePositionZ |
                                     RigidbodyConstraints::FreezeRotationX |
                                     RigidbodyConstraints::FreezeRotationY;

class JointFixture : public PhysicsFixture {
protected:
    // A grass tip: a light anchor hinged to the world about z at its own origin.
    RigidBody& Anchor(const glm::vec3& at) {
        Node& n = Place("Anchor", at);
        n.AddComponent<SphereCollider>()->radius = 0.2f;
        auto* body = n.AddComponent<RigidBody>();
        body->mass = 0.1f;
        auto* hinge = n.AddComponent<HingeJoint>();
        hinge->axis = {0, 0, 1};
        return *body;
    }
};

TEST_F(JointFixture, SpiderPinnedToAHingedAnchorSwingsOnAFixedLength) {
    const glm::vec3 pivot(0, 10, 0);
    RigidBody& anchor = Anchor(pivot);
    RigidBody& spider = Body("Spider", {3, 10, 0}, glm::vec3(0.5f));
    spider.constraints = kPlanar;
    Steps(2);
    EXPECT_NEAR(spider.Position().y, 10 - 9.81f * kStep * kStep * 3, 1e-4f);  // falling freely

    auto* joint = spider.GetNode().AddComponent<FixedJoint>();
    joint->connectedBody = anchor.GetHandle<RigidBody>();
    const float length = glm::length(spider.Position() - pivot);
    float minY = 100, minX = 100, worst = 0;
    for (int i = 0; i < 150; ++i) {
        Steps(1);
        const glm::vec3 p = spider.Position();
        minY = std::min(minY, p.y);
        minX = std::min(minX, p.x);
        worst = std::max(worst, std::abs(glm::length(p - pivot) - length));
        ASSERT_EQ(p.z, 0.0f);
    }
    EXPECT_TRUE(joint->IsHolding());
    EXPECT_LT(worst, 0.02f) << "the web stretched";
    EXPECT_LT(glm::length(anchor.Position() - pivot), 0.05f) << "the grass tip moved";
    EXPECT_LT(minY, pivot.y - length + 0.1f);  // through the bottom of the swing
    EXPECT_LT(minX, -0.8f * length);           // and up the other side

    // Released: the spider flies on and falls away.
    scene.Destroy(*joint);
    Steps(1);
    EXPECT_FALSE(spider.GetNode().GetComponent<FixedJoint>());
    Steps(50);
    EXPECT_GT(glm::length(spider.Position() - pivot), length + 1);
}

TEST_F(JointFixture, FixedJointMadeAtRunTimeHoldsTheBodyWhereItIsNow) {
    RigidBody& body = Body("Spider", {0, 10, 0});
    body.SetVelocity({4, 0, 0});
    Steps(10);
    const glm::vec3 held = body.Position();
    auto* joint = body.GetNode().AddComponent<FixedJoint>();  // to the world
    Steps(60);
    EXPECT_TRUE(joint->IsHolding());
    EXPECT_LT(glm::length(body.Position() - held), 0.1f);

    body.GetNode().SetShown(false);  // a hidden body lets go of everything
    EXPECT_FALSE(joint->IsHolding());
    body.GetNode().SetShown(true);
    Steps(1);
    EXPECT_TRUE(joint->IsHolding());

    scene.Destroy(*joint);
    Steps(30);
    EXPECT_LT(body.Position().y, held.y - 1);
}

TEST_F(JointFixture, FixedJointFollowsAMovingConnectedBodyAndWaitsForAHiddenOne) {
    RigidBody& carrier = Body("Carrier", {0, 0, 0});
    carrier.isKinematic = true;
    RigidBody& rider = Body("Rider", {0, 2, 0});
    rider.GetNode().AddComponent<FixedJoint>()->connectedBody = carrier.GetHandle<RigidBody>();
    Steps(2);
    for (int i = 1; i <= 50; ++i) {
        carrier.MovePosition({i * 0.1f, 0, 0});
        Steps(1);
    }
    EXPECT_NEAR(rider.Position().x, 5.0f, 0.1f);
    EXPECT_NEAR(rider.Position().y, 2.0f, 0.1f);

    carrier.GetNode().SetShown(false);
    auto* joint = rider.GetNode().GetComponent<FixedJoint>();
    EXPECT_FALSE(joint->IsHolding());
    Steps(30);
    EXPECT_LT(rider.Position().y, 1.0f);
    carrier.GetNode().SetShown(true);  // back: holds again, where the two are now
    Steps(1);
    EXPECT_TRUE(joint->IsHolding());
    const float gap = rider.Position().y - carrier.Position().y;
    Steps(30);
    EXPECT_NEAR(rider.Position().y - carrier.Position().y, gap, 0.05f);
}

TEST_F(JointFixture, AJointSwitchedOffAndOnTakesHoldOfEachNewBodyWhereItIsThen) {
    RigidBody& first = Anchor({0, 10, 0});
    RigidBody& second = Anchor({8, 10, 0});
    RigidBody& spider = Body("Spider", {2, 10, 0}, glm::vec3(0.5f));
    spider.constraints = kPlanar;
    auto* web = spider.GetNode().AddComponent<FixedJoint>();
    web->enabled = false;
    web->connectedBody = first.GetHandle<RigidBody>();
    Steps(3);
    EXPECT_FALSE(web->IsHolding());
    EXPECT_NEAR(spider.Position().y, 10 - 9.81f * kStep * kStep * 6, 1e-4f);  // falling freely

    // On: pinned to the first anchor at the distance it has now.
    web->enabled = true;
    Steps(1);
    EXPECT_TRUE(web->IsHolding());
    const float firstLength = glm::length(spider.Position() - first.Position());
    float worst = 0;
    for (int i = 0; i < 40; ++i) {
        Steps(1);
        worst = std::max(worst, std::abs(glm::length(spider.Position() - first.Position()) - firstLength));
    }
    EXPECT_LT(worst, 0.02f);
    EXPECT_EQ(Physics().JointCount(), 3u);  // two hinges and the web

    // Off: the spider flies on; the joint stays on its node and in the world's count.
    web->enabled = false;
    Steps(1);
    EXPECT_FALSE(web->IsHolding());
    EXPECT_EQ(Physics().JointCount(), 3u);
    Steps(25);
    EXPECT_GT(glm::length(spider.Position() - first.Position()), firstLength + 0.5f);

    // On again with the second anchor: held where it is at that step, not where it was before.
    spider.SetPosition({6, 10, 0});
    spider.SetVelocity({0, 0, 0});
    spider.SetRotation(glm::quat(1, 0, 0, 0));
    spider.SetAngularVelocity({0, 0, 0});
    web->connectedBody = second.GetHandle<RigidBody>();
    web->enabled = true;
    Steps(1);
    EXPECT_TRUE(web->IsHolding());
    const float secondLength = glm::length(spider.Position() - second.Position());
    EXPECT_NEAR(secondLength, 2.0f, 0.05f);
    worst = 0;
    for (int i = 0; i < 40; ++i) {
        Steps(1);
        worst = std::max(worst, std::abs(glm::length(spider.Position() - second.Position()) - secondLength));
    }
    EXPECT_LT(worst, 0.02f);
    EXPECT_LT(glm::length(first.Position() - glm::vec3(0, 10, 0)), 0.05f);

    // Another body while on: lets go of the second and takes hold of the first, from here.
    spider.SetPosition({-3, 10, 0});
    spider.SetVelocity({0, 0, 0});
    spider.SetRotation(glm::quat(1, 0, 0, 0));
    spider.SetAngularVelocity({0, 0, 0});
    web->connectedBody = first.GetHandle<RigidBody>();
    Steps(1);
    const float again = glm::length(spider.Position() - first.Position());
    EXPECT_NEAR(again, 3.0f, 0.05f);
    worst = 0;
    for (int i = 0; i < 40; ++i) {
        Steps(1);
        worst = std::max(worst, std::abs(glm::length(spider.Position() - first.Position()) - again));
    }
    EXPECT_LT(worst, 0.02f);
    EXPECT_GT(glm::length(spider.Position() - second.Position()), secondLength + 1);
}

TEST_F(JointFixture, HingeLimitsKeepTheAngleInRange) {
    for (bool limited : {true, false}) {
        SCOPED_TRACE(limited);
        RigidBody& door = Body("Door", {0, 0, 0});
        door.useGravity = false;
        auto* hinge = door.GetNode().AddComponent<HingeJoint>();
        hinge->axis = {0, 0, 1};
        hinge->anchor = {0, 1, 0};
        hinge->useLimits = limited;
        hinge->limits = {.min = -30, .max = 30};
        Steps(1);
        // Turning about the hinge point at the top: the centre moves too.
        door.SetAngularVelocity({0, 0, 4});
        door.SetVelocity({4, 0, 0});
        float highest = -1000;
        for (int i = 0; i < 60; ++i) {
            Steps(1);
            highest = std::max(highest, hinge->Angle());
        }
        if (limited)
            EXPECT_LT(highest, 33.0f);
        else
            EXPECT_GT(highest, 90.0f);
        // The hinge point stays where it was.
        const glm::vec3 top = door.Position() + door.Rotation() * glm::vec3(0, 1, 0);
        EXPECT_LT(glm::length(top - glm::vec3(0, 1, 0)), 0.02f);
        scene.Destroy(door.GetNode());
        Steps(1);
    }
}

TEST_F(JointFixture, HingeSpringTurnsTheBodyCounterClockwiseToItsTarget) {
    RigidBody& stem = Body("Stem", {0, 0, 0});
    stem.useGravity = false;
    auto* hinge = stem.GetNode().AddComponent<HingeJoint>();
    hinge->axis = {0, 0, 1};
    hinge->useSpring = true;
    hinge->spring = {.spring = 20, .damper = 4, .targetPosition = 45};
    Steps(300);
    EXPECT_NEAR(hinge->Angle(), 45.0f, 1.0f);
    EXPECT_NEAR(hinge->AngularSpeed(), 0.0f, 1.0f);
    const glm::vec3 turned = stem.Rotation() * glm::vec3(1, 0, 0);
    EXPECT_NEAR(turned.y, std::sin(glm::radians(45.0f)), 0.02f);  // +45 about +z
}

TEST_F(JointFixture, AWorldHingeMovesWithItsTeleportedBody) {
    RigidBody& anchor = Anchor({0, 10, 0});
    Steps(5);
    anchor.GetNode().SetLocalPosition({50, 10, 0});  // the pool places the stem elsewhere
    Steps(60);
    EXPECT_LT(glm::length(anchor.Position() - glm::vec3(50, 10, 0)), 0.01f);
    EXPECT_TRUE(anchor.GetNode().GetComponent<HingeJoint>()->IsHolding());
}

}  // namespace
