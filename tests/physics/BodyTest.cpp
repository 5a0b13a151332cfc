// Rigid bodies: integration, drag, kinematic mode, teleports, axis locks, constant forces and the
// force modes, resting contact - all on the real Bullet world.
#include <glm/gtc/quaternion.hpp>

#include "tests/physics/PhysicsTestSupport.h"

using namespace Engine;
using namespace PhysicsTest;

namespace {

// Runs rigid bodies through the real physics world in fixed steps of kStep and compares them with
// values worked out by hand. Tests place bodies with the fixture's helpers, change them through
// the body or its node, advance with Steps and read both sides back. Exact comparisons stand where
// a value must not be touched at all, tolerances where rounding or contacts come in. Several tests
// reuse one body for successive phases, so the order of their blocks matters.
glm::quat AboutZ(float degrees) {
    return glm::angleAxis(glm::radians(degrees), glm::vec3(0, 0, 1));
}

TEST_F(PhysicsFixture, FallingBodyFollowsSemiImplicitEuler) {
    RigidBody& body = Body("Ball", {0, 10, 0}, glm::vec3(0.0f));
    const int n = 50;
    Steps(n);
    // v_k = v_(k-1) + g dt, y_k = y_(k-1) + v_k dt, so y_n = y_0 + g dt^2 n (n + 1) / 2.
    const float g = PhysicsSystem::kDefaultGravity.y;
    // Fifty steps of 0.02 s make one second, so the speed equals g. The drop is g * 0.0004 * 50 *
    // 51 / 2 = 0.51 g, a little more than the 0.5 g of a continuous fall, because each step moves
    // with the already updated velocity.
    EXPECT_NEAR(body.Velocity().y, g * kStep * n, 1e-4f);
    EXPECT_NEAR(body.GetNode().LocalPosition().y, 10 + g * kStep * kStep * n * (n + 1) / 2, 1e-4f);
    EXPECT_EQ(body.GetNode().LocalPosition(), body.Position());
    EXPECT_EQ(body.Velocity().x, 0.0f);

    body.useGravity = false;
    const glm::vec3 v = body.Velocity();
    Steps(5);
    // Compared exactly: without gravity nothing, not even a small default damping, may alter the
    // velocity.
    EXPECT_EQ(body.Velocity(), v);
    Physics().SetGravity({0, -20, 0});
    body.useGravity = true;
    Steps(1);
    // One step under the new gravity adds 20 * 0.02 = 0.4 downwards, so the change must reach a
    // body that already exists.
    EXPECT_NEAR(body.Velocity().y, v.y - 20 * kStep, 1e-4f);
}

TEST_F(PhysicsFixture, DragDividesTheVelocityByOnePlusDragTimesStep) {
    for (float drag : {0.0f, 0.5f, 2.0f, 10.0f}) {
        SCOPED_TRACE(drag);
        RigidBody& body = Body("Slider", {0, 0, 0}, glm::vec3(0.0f));
        body.useGravity = false;
        body.drag = drag;
        body.SetVelocity({10, 0, 0});
        // The expected motion is kept in double, so its own rounding stays far below the
        // tolerances.
        double v = 10, x = 0;
        for (int i = 0; i < 40; ++i) {
            Steps(1);
            // Drag comes before the move. With drag 10 the divisor is 1.2, so the first step slows
            // 10 to about 8.33 and moves the body by about 0.167.
            v /= 1.0 + drag * kStep;
            x += v * kStep;
        }
        EXPECT_NEAR(body.Velocity().x, v, 1e-4 * 10);
        EXPECT_NEAR(body.Position().x, x, 1e-3);
        scene.Destroy(body.GetNode());
        // Lets the removal take effect before the next drag value puts a new body in the same
        // place.
        Steps(1);
    }
}

TEST_F(PhysicsFixture, KinematicBodiesFollowCodeAndResumeWhereTheyAre) {
    RigidBody& body = Body("Spider", {0, 5, 0});
    body.isKinematic = true;
    Steps(10);
    // Must be dropped, not saved up: the body becomes dynamic further down, and its x is then
    // expected to be exactly 2.
    body.AddForce({100, 0, 0});
    Steps(10);
    EXPECT_EQ(body.Position(), glm::vec3(0, 5, 0));
    EXPECT_EQ(body.Velocity(), glm::vec3(0.0f));

    body.GetNode().SetLocalPosition({2, 5, 0});  // placed by the run's start
    Steps(1);
    EXPECT_EQ(body.Position(), glm::vec3(2, 5, 0));

    body.isKinematic = false;
    // Starts the fall from rest, whatever speed the jump to x = 2 may have left behind.
    body.SetVelocity({0, 0, 0});
    body.SetAngularVelocity({0, 0, 0});
    const int n = 10;
    Steps(n);
    const float g = PhysicsSystem::kDefaultGravity.y;
    EXPECT_NEAR(body.Position().y, 5 + g * kStep * kStep * n * (n + 1) / 2, 1e-4f);
    EXPECT_EQ(body.Position().x, 2.0f);

    body.isKinematic = true;
    Steps(1);
    // Sampled after one step, so the switch back to kinematic has taken hold before the position
    // counts as frozen.
    const glm::vec3 frozen = body.Position();
    Steps(10);
    EXPECT_EQ(body.Position(), frozen);
    EXPECT_EQ(body.GetNode().LocalPosition(), frozen);
}

TEST_F(PhysicsFixture, KinematicMovesPushDynamicBodiesAndCarryTheirNode) {
    Box("Ground", {0, -0.5f, 0}, {40, 1, 40});
    RigidBody& crate = Body("Crate", {3, 0.5f, 0});
    RigidBody& mower = Body("Mower", {0, 0.5f, 0});
    mower.isKinematic = true;
    // Lets the crate settle on the ground before its start is noted.
    Steps(5);
    const float crateStart = crate.Position().x;
    for (int i = 1; i <= 100; ++i) {
        // Each step gets a new target 0.05 further on, which is 2.5 units per second and 5 units
        // in all.
        mower.MovePosition({i * 0.05f, 0.5f, 0});
        Steps(1);
    }
    EXPECT_NEAR(mower.GetNode().LocalPosition().x, 5.0f, 1e-5f);
    // With boxes one unit wide, contact begins near x = 2 and the mower goes on for 3 more units;
    // half of that is asked for, as contacts are not exact.
    EXPECT_GT(crate.Position().x, crateStart + 1.5f);
}

TEST_F(PhysicsFixture, MovingTheNodeTeleportsTheBodyKeepingItsVelocity) {
    RigidBody& body = Body("Ball", {0, 0, 0}, glm::vec3(0.0f));
    body.useGravity = false;
    body.SetVelocity({1, 0, 0});
    Steps(3);
    body.GetNode().SetLocalPosition({100, 0, 0});
    Steps(1);
    // The jump is taken over at the start of the step, which then moves the body on by 1 * 0.02.
    EXPECT_NEAR(body.Position().x, 100 + kStep, 1e-5f);
    EXPECT_EQ(body.Velocity(), glm::vec3(1, 0, 0));

    body.SetPosition({-5, 2, 0});
    // Unlike a change to the node, SetPosition shows on body and node at once, without a step.
    EXPECT_EQ(body.Position(), glm::vec3(-5, 2, 0));
    EXPECT_EQ(body.GetNode().LocalPosition(), glm::vec3(-5, 2, 0));
    Steps(1);
    EXPECT_NEAR(body.Position().x, -5 + kStep, 1e-5f);

    // A moved parent moves its child body too.
    Node& parent = scene.CreateRoot("Parent");
    RigidBody& child = *parent.CreateChild("Child")->AddComponent<RigidBody>();
    child.useGravity = false;
    // Brings the child into the world at the origin first, so that the parent's move is a real
    // change of place.
    Steps(1);
    parent.SetLocalPosition({0, 7, 0});
    Steps(1);
    EXPECT_EQ(child.Position(), glm::vec3(0, 7, 0));
    // The body holds a world position and the node a local one. Writing 7 back unconverted would
    // add the parent's offset twice.
    EXPECT_EQ(child.GetNode().LocalPosition(), glm::vec3(0.0f));
}

TEST_F(PhysicsFixture, FrozenAxesStayExactUnderOffPlaneForcesAndContacts) {
    // A ground tilted about both x and z makes contacts push along z and twist about x and y.
    BoxCollider& ground = Box("Ground", {0, -2, 0}, {30, 1, 30});
    ground.GetNode().SetLocalRotation(glm::quat(glm::radians(glm::vec3(20, 0, 10))));
    RigidBody& body = Body("Spider", {0, 2, 0});
    body.constraints = RigidbodyConstraints::FreezePositionZ | RigidbodyConstraints::FreezeRotationX |
                       RigidbodyConstraints::FreezeRotationY;
    body.GetNode().SetLocalRotation(AboutZ(30));
    Steps(1);
    body.SetVelocity({1, 0, 5});
    body.SetAngularVelocity({3, 3, 1});
    // Checked before any step: the setters themselves must drop the frozen parts.
    EXPECT_EQ(body.Velocity().z, 0.0f);
    EXPECT_EQ(body.AngularVelocity().x, 0.0f);
    for (int i = 0; i < 150; ++i) {
        body.AddForce({3, 0, 40});
        body.AddTorque({20, -20, 2});
        body.AddForce({0, 0, 5}, ForceMode::Impulse);
        Steps(1);
        // Exact zeros, checked after every step, because a tiny drift would otherwise build up
        // unnoticed. The assert stops at the first step that breaks the lock.
        ASSERT_EQ(body.Position().z, 0.0f) << "step " << i;
        // With x and y of the quaternion at zero, the rotation is purely about z.
        ASSERT_EQ(body.Rotation().x, 0.0f) << "step " << i;
        ASSERT_EQ(body.Rotation().y, 0.0f) << "step " << i;
    }
    // The free axes must still respond; a body that was simply stuck would pass the checks in the
    // loop.
    EXPECT_GT(body.Position().x, 0.5f);
    EXPECT_NE(body.Rotation().z, AboutZ(30).z);  // it still turns in its plane
}

TEST_F(PhysicsFixture, ConstantForceActsInWorldAndInBodyAxes) {
    RigidBody& body = Body("Spider", {0, 0, 0}, glm::vec3(1.0f), 2);
    body.useGravity = false;
    // Keeps the body at the angle set below, so the direction of the relative force stays known.
    body.constraints = RigidbodyConstraints::FreezeRotation;
    body.GetNode().SetLocalRotation(AboutZ(90));  // the body's y axis points along world -x
    auto* push = body.GetNode().AddComponent<ConstantForce>();
    push->force = {0, 6, 0};
    push->relativeForce = {0, 4, 0};
    const int n = 25;
    Steps(n);
    // Mass 2 turns the relative force of 4 into 2 along -x and the world force of 6 into 3 along
    // y. After 25 steps, or 0.5 s, that gives -1 and 1.5.
    EXPECT_NEAR(body.Velocity().x, -2.0f * kStep * n, 1e-4f);
    EXPECT_NEAR(body.Velocity().y, 3.0f * kStep * n, 1e-4f);

    // Turned again, the relative force turns with the body; the world force does not.
    const glm::vec3 v = body.Velocity();
    body.SetRotation(AboutZ(180));  // body y along world -y
    Steps(n);
    EXPECT_NEAR(body.Velocity().x, v.x, 1e-4f);
    // Both forces now lie on the y axis and partly cancel: 3 - 2 = 1 adds 0.5 over the same time.
    EXPECT_NEAR(body.Velocity().y, v.y + (3.0f - 2.0f) * kStep * n, 1e-4f);

    // Gone with its component, at the end of the frame.
    scene.Destroy(*push);
    // The component may still push during this step, so the velocity to compare with is read after
    // it.
    Steps(1);
    const glm::vec3 w = body.Velocity();
    Steps(5);
    EXPECT_EQ(body.Velocity(), w);
}

// Force and Acceleration wait for the next step and scale with its length, giving 0.04 and 0.08.
// Impulse and VelocityChange act within the call and do not depend on the step, giving 2 and 4.
// Mass divides only Force and Impulse.
TEST_F(PhysicsFixture, ForceModesChangeTheVelocityAsNamed) {
    struct Case {
        ForceMode mode;
        float beforeStep;  // x velocity right after the call
        float afterStep;
    };
    // Mass 2, force (4, 0, 0), one step of 0.02 s.
    const Case cases[] = {
        {ForceMode::Force, 0, 4.0f / 2 * kStep},
        {ForceMode::Acceleration, 0, 4.0f * kStep},
        {ForceMode::Impulse, 2, 2},
        {ForceMode::VelocityChange, 4, 4},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.mode));
        RigidBody& body = Body("Body", {0, 0, 0}, glm::vec3(1.0f), 2);
        body.useGravity = false;
        // Has the body in the world before the force is applied.
        Steps(1);
        body.AddForce({4, 0, 0}, c.mode);
        EXPECT_NEAR(body.Velocity().x, c.beforeStep, 1e-6f);
        Steps(1);
        EXPECT_NEAR(body.Velocity().x, c.afterStep, 1e-6f);
        Steps(1);  // a force lasts one step only
        EXPECT_NEAR(body.Velocity().x, c.afterStep, 1e-6f);
        scene.Destroy(body.GetNode());
        Steps(1);
    }
}

TEST_F(PhysicsFixture, BoxComesToRestOnTheGroundAndHiddenBodiesLeave) {
    Box("Ground", {0, -0.5f, 0}, {20, 1, 20});
    RigidBody& crate = Body("Crate", {0, 3, 0});
    Steps(150);
    // The ground's top is at y = 0, so the crate's centre rests at half its height.
    EXPECT_NEAR(crate.Position().y, 0.5f, 0.05f);
    EXPECT_LT(glm::length(crate.Velocity()), 0.05f);
    EXPECT_EQ(Physics().BodyCount(), 1u);
    // The ground has a collider but no rigid body, so it counts only here.
    EXPECT_EQ(Physics().ColliderCount(), 2u);

    crate.GetNode().SetShown(false);
    EXPECT_FALSE(crate.IsSimulated());
    // No step runs in between: hiding removes the body at once.
    EXPECT_EQ(Physics().BodyCount(), 0u);
    // Moved while out of the world, so showing it must take the position from the node and not
    // from where the body last lay.
    crate.GetNode().SetLocalPosition({0, 3, 0});
    crate.GetNode().SetShown(true);  // back at its node, at rest
    EXPECT_EQ(crate.Velocity(), glm::vec3(0.0f));
    EXPECT_EQ(crate.Position(), glm::vec3(0, 3, 0));
    Steps(150);
    EXPECT_NEAR(crate.Position().y, 0.5f, 0.05f);
}

TEST_F(PhysicsFixture, ColliderSizeChangesAndNodeScaleApply) {
    Box("Ground", {0, -0.5f, 0}, {20, 1, 20});
    RigidBody& ball = Body("Ball", {0, 3, 0}, glm::vec3(0.0f));
    auto* sphere = ball.GetNode().AddComponent<SphereCollider>();
    sphere->radius = 0.5f;
    Steps(150);
    // The resting height equals the radius times the node's scale: 0.5 here, then 1, and 1 * 2 = 2
    // at the end.
    EXPECT_NEAR(ball.Position().y, 0.5f, 0.05f);
    sphere->radius = 1.0f;  // grows: pushed up out of the ground
    Steps(100);
    EXPECT_NEAR(ball.Position().y, 1.0f, 0.05f);
    // The collider is not touched this time; the node's scale alone must enlarge it.
    ball.GetNode().SetLocalScale(glm::vec3(2.0f));
    Steps(100);
    EXPECT_NEAR(ball.Position().y, 2.0f, 0.05f);
}

}  // namespace
