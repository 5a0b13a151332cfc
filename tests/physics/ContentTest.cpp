// Physics components in content files: every field by name, the constraint forms, clear errors for
// broken values, and prefab copies that each get their own bodies and joints.
#include "engine/content/Content.h"
#include "tests/physics/PhysicsTestSupport.h"

using namespace Engine;
using namespace PhysicsTest;

namespace {

// The JSON comes from the string; "test.json" is the name that load errors must carry.
std::shared_ptr<Node> Build(const std::string& json) {
    return Content::BuildNode(Json::parse(json), "test.json");
}

TEST_F(PhysicsFixture, EveryComponentLoadsItsFieldsByName) {
    auto node = Build(R"({ "name": "Spider", "components": [
        { "type": "RigidBody", "mass": 2.5, "drag": 0.5, "angularDrag": 1, "useGravity": false,
          "isKinematic": true, "constraints": ["FreezePositionZ", "FreezeRotationX", "FreezeRotationY"] },
        { "type": "BoxCollider", "size": [1, 2, 3], "center": [0, 0.5, 0], "isTrigger": true, "layer": 4,
          "collisionMask": 6, "friction": 0.2, "bounciness": 0.3 },
        { "type": "SphereCollider", "radius": 0.25 },
        { "type": "CapsuleCollider", "radius": 2, "height": 5, "direction": 2 },
        { "type": "HingeJoint", "anchor": [0, 1, 0], "axis": [0, 0, 1], "useLimits": true,
          "limits": {"min": -30, "max": 45}, "useSpring": true,
          "spring": {"spring": 20, "damper": 2, "targetPosition": 10}, "enableCollision": true },
        { "type": "FixedJoint", "connectedBody": {"node": ""}, "enabled": false },
        { "type": "ConstantForce", "force": [1, 2, 3], "relativeForce": [0, -30, 0], "torque": [0, 0, 1],
          "relativeTorque": [0, 0, 2] } ] })");
    ASSERT_TRUE(node);
    auto* body = node->GetComponent<RigidBody>();
    ASSERT_TRUE(body);
    EXPECT_EQ(body->mass, 2.5f);
    EXPECT_EQ(body->drag, 0.5f);
    EXPECT_EQ(body->angularDrag, 1.0f);
    EXPECT_FALSE(body->useGravity);
    EXPECT_TRUE(body->isKinematic);
    // FreezePositionZ is 8, FreezeRotationX 16 and FreezeRotationY 32, so the list adds up to 56.
    EXPECT_EQ(static_cast<unsigned>(body->constraints), 8u | 16u | 32u);
    auto* box = node->GetComponent<BoxCollider>();
    EXPECT_EQ(box->size, glm::vec3(1, 2, 3));
    EXPECT_EQ(box->center, glm::vec3(0, 0.5f, 0));
    EXPECT_TRUE(box->isTrigger);
    EXPECT_EQ(box->layer, 4);
    // Bits, not a layer number: 6 is 2 + 4, the layers 1 and 2.
    EXPECT_EQ(box->collisionMask, 6u);
    EXPECT_EQ(box->friction, 0.2f);
    EXPECT_EQ(box->bounciness, 0.3f);
    EXPECT_EQ(node->GetComponent<SphereCollider>()->radius, 0.25f);
    auto* capsule = node->GetComponent<CapsuleCollider>();
    EXPECT_EQ(capsule->radius, 2.0f);
    EXPECT_EQ(capsule->height, 5.0f);
    EXPECT_EQ(capsule->direction, 2);
    auto* hinge = node->GetComponent<HingeJoint>();
    EXPECT_EQ(hinge->anchor, glm::vec3(0, 1, 0));
    EXPECT_EQ(hinge->axis, glm::vec3(0, 0, 1));
    EXPECT_TRUE(hinge->useLimits);
    EXPECT_EQ(hinge->limits.min, -30.0f);
    EXPECT_EQ(hinge->limits.max, 45.0f);
    EXPECT_TRUE(hinge->useSpring);
    EXPECT_EQ(hinge->spring.spring, 20.0f);
    EXPECT_EQ(hinge->spring.damper, 2.0f);
    EXPECT_EQ(hinge->spring.targetPosition, 10.0f);
    EXPECT_TRUE(hinge->enableCollision);
    // The empty path in connectedBody names the joint's own node, so it resolves to the body
    // beside it.
    EXPECT_EQ(node->GetComponent<FixedJoint>()->connectedBody.Get(), body);
    EXPECT_FALSE(node->GetComponent<FixedJoint>()->enabled);
    // The hinge gives no "enabled" field and so shows the default, while the FixedJoint was
    // switched off by name.
    EXPECT_TRUE(hinge->enabled);
    auto* force = node->GetComponent<ConstantForce>();
    EXPECT_EQ(force->force, glm::vec3(1, 2, 3));
    EXPECT_EQ(force->relativeForce, glm::vec3(0, -30, 0));
    EXPECT_EQ(force->torque, glm::vec3(0, 0, 1));
    EXPECT_EQ(force->relativeTorque, glm::vec3(0, 0, 2));
}

TEST_F(PhysicsFixture, ConstraintsLoadFromANameAListOrAMask) {
    // A name stands for one or more bits. FreezeRotation is 16 + 32 + 64 = 112; the two names in
    // the list give 8 + 16 = 24; FreezeAll is the sum of the bits 2 to 64, 126. An empty list
    // means the same as None, and a plain integer is taken as the mask itself.
    const std::pair<const char*, unsigned> cases[] = {
        {R"("FreezeRotation")", 112},
        {R"(["FreezePositionZ", "FreezeRotationX"])", 24},
        {R"("None")", 0},
        {"[]", 0},
        {"56", 56},
        {R"("FreezeAll")", 126},
    };
    for (const auto& [text, mask] : cases) {
        SCOPED_TRACE(text);
        // The text is spliced in as JSON, so a name has to bring its own quotes.
        auto node = Build(std::string(R"({ "components": [ { "type": "RigidBody", "constraints": )") + text +
                          "} ] }");
        EXPECT_EQ(static_cast<unsigned>(node->GetComponent<RigidBody>()->constraints), mask);
    }
}

TEST_F(PhysicsFixture, BrokenValuesAreReportedWithFileAndPath) {
    // Each row pairs a component with a piece of the message it must raise. A bad list entry is
    // named by its index from zero: the 4 is entry 1, hence constraints/1. The mask 1 is refused
    // because bit 0 is not part of 126, which is made of the bits 2 to 64.
    const std::pair<const char*, const char*> cases[] = {
        {R"({ "type": "RigidBody", "constraints": "Sideways" })",
         "constraints: expected one of None, FreezePositionX"},
        {R"({ "type": "RigidBody", "constraints": 1 })", "constraints: expected a mask of the bits 126"},
        {R"({ "type": "RigidBody", "constraints": ["FreezePositionX", 4] })",
         "constraints/1: expected a constraint name"},
        {R"({ "type": "RigidBody", "constraints": {"x": true} })",
         "expected a constraint name, a list of names or an integer mask"},
        {R"({ "type": "RigidBody", "mass": "heavy" })", "mass: expected a number"},
        {R"({ "type": "BoxCollider", "size": [1, 2] })", "size: expected an array of 3 numbers"},
        {R"({ "type": "BoxCollider", "layer": 1.5 })", "layer: expected an integer"},
        {R"({ "type": "BoxCollider", "collisionMask": -1 })",
         "collisionMask: expected a non-negative integer"},
        {R"({ "type": "HingeJoint", "limits": {"lo": 1} })", "no field \"lo\" in JointLimits"},
        {R"({ "type": "FixedJoint", "connectedBody": 3 })", "connectedBody: expected a node path"},
    };
    for (const auto& [component, expected] : cases) {
        SCOPED_TRACE(component);
        try {
            Build(std::string(R"({ "name": "N", "components": [ )") + component + " ] }");
            // Reached when nothing was thrown. ADD_FAILURE does not leave the loop, so the
            // remaining rows still run; an exception of another type would end the test as failed.
            ADD_FAILURE() << "loaded";
        } catch (const ContentError& e) {
            EXPECT_NE(std::string(e.what()).find("test.json"), std::string::npos) << e.what();
            EXPECT_NE(std::string(e.what()).find(expected), std::string::npos) << e.what();
        }
    }
}

TEST_F(PhysicsFixture, OutOfRangeValuesAreMadeSafeInsteadOfBreakingTheWorld) {
    // Values that parse but make no physical sense: no crash, no NaN spreading to other bodies.
    auto node = Build(R"({ "name": "Odd", "position": [0, 5, 0], "components": [
        { "type": "RigidBody", "mass": -3, "drag": -1 },
        { "type": "BoxCollider", "size": [0, -2, 1e30], "layer": 99 },
        { "type": "CapsuleCollider", "radius": -1, "height": 0, "direction": 7 } ] })");
    scene.AddRoot(node);
    RigidBody& other = Body("Other", {10, 5, 0});
    Steps(50);
    EXPECT_TRUE(std::isfinite(node->GetComponent<RigidBody>()->Position().y));
    // Free fall with the speed updated before the position: step k adds g * kStep * kStep * k, so
    // 50 steps drop 50 * 51 / 2 = 1275 times g * kStep * kStep. Meeting this shows that the odd
    // body did not disturb its neighbour.
    EXPECT_NEAR(other.Position().y, 5 - 9.81f * kStep * kStep * 50 * 51 / 2, 1e-3f);
}

TEST_F(PhysicsFixture, EachPrefabCopyGetsItsOwnBodiesAndJoints) {
    // A stem whose tip is hinged to the world and a bob fixed to the tip: a pendulum per copy.
    auto prefab = Build(R"({ "name": "Stem", "children": [
        { "name": "Tip", "components": [ { "type": "SphereCollider", "radius": 0.2 },
            { "type": "RigidBody", "mass": 0.1 }, { "type": "HingeJoint", "axis": [0, 0, 1] } ] },
        { "name": "Bob", "position": [2, 0, 0], "components": [ { "type": "BoxCollider", "size": [0.5, 0.5, 0.5] },
            { "type": "RigidBody", "constraints": ["FreezePositionZ", "FreezeRotationX", "FreezeRotationY"] },
            { "type": "FixedJoint", "connectedBody": {"node": "Tip"} } ] } ] })");
    ASSERT_TRUE(prefab);
    // The roots stand 20 apart and each arm is 2 long, so the two pendulums cannot meet.
    Node& a = scene.Instantiate(*prefab);
    a.SetLocalPosition({0, 10, 0});
    Node& b = scene.Instantiate(*prefab);
    b.SetLocalPosition({20, 10, 0});
    // The prefab itself is not added to the scene; it stays a template whose body takes no part in
    // the simulation.
    EXPECT_FALSE(prefab->FindPath("Tip")->GetComponent<RigidBody>()->IsSimulated());

    auto* jointA = a.FindPath("Bob")->GetComponent<FixedJoint>();
    auto* jointB = b.FindPath("Bob")->GetComponent<FixedJoint>();
    // The path "Tip" must lead each copy to its own Tip. A handle still naming the prefab's body
    // would tie both bobs to something that is not simulated.
    EXPECT_EQ(jointA->connectedBody.Get(), a.FindPath("Tip")->GetComponent<RigidBody>());
    EXPECT_EQ(jointB->connectedBody.Get(), b.FindPath("Tip")->GetComponent<RigidBody>());
    Steps(60);
    // Tip and Bob in each of two copies; the prefab adds none.
    EXPECT_EQ(Physics().BodyCount(), 4u);
    EXPECT_TRUE(jointA->IsHolding());
    EXPECT_TRUE(jointB->IsHolding());
    RigidBody& bobA = *a.FindPath("Bob")->GetComponent<RigidBody>();
    RigidBody& bobB = *b.FindPath("Bob")->GetComponent<RigidBody>();
    // Tip sits at the copy's origin and Bob starts 2 along x, so a joint that holds keeps that
    // distance through the swing.
    EXPECT_NEAR(glm::length(bobA.Position() - glm::vec3(0, 10, 0)), 2.0f, 0.05f);
    EXPECT_NEAR(glm::length(bobB.Position() - glm::vec3(20, 10, 0)), 2.0f, 0.05f);
    EXPECT_LT(bobA.Position().y, 9.0f);  // both swing down, each about its own tip
    EXPECT_NEAR(bobA.Position().y, bobB.Position().y, 1e-3f);
    // Both copies start in the same pose 20 apart, so shifting one by 20 must lay it on the other.
    EXPECT_NEAR(bobA.Position().x, bobB.Position().x - 20, 1e-3f);

    // b, jointB and bobB refer into the destroyed copy and must not be used from here on.
    scene.Destroy(b);  // one copy gone: the other swings on
    Steps(1);
    EXPECT_EQ(Physics().BodyCount(), 2u);
    Steps(10);
    EXPECT_TRUE(jointA->IsHolding());
}

}  // namespace
