// HingeJoint: lets its body turn only about one axis through one point, relative to connectedBody
// (or the world), optionally within limits and pulled toward a target angle by a spring.
//
//   // a grass tip that the anchor swings about, in the x/y plane:
//   auto* hinge = anchor.AddComponent<Engine::HingeJoint>();
//   hinge->anchor = {0, 0, 0};      // this body's local space
//   hinge->axis = {0, 0, 1};        // this body's local space
//   hinge->useSpring = true;
//   hinge->spring = {.spring = 20, .damper = 2, .targetPosition = 0};
//
// The angle is 0 at the pose the joint took hold in and grows counter-clockwise about the axis.
// The spring adds a torque of -spring * (angle - target) - damper * angular speed (angle in
// radians), to this body and the opposite to the connected one. anchor and axis are read when
// the joint takes hold; changed later, the joint takes hold anew at the poses of that step.
#pragma once

#include "engine/physics/Joint.h"

namespace Engine {

struct JointLimits {
    float min = 0;  // degrees
    float max = 0;  // degrees
    static void Describe(TypeBuilder<JointLimits>& t);
};

struct JointSpring {
    float spring = 0;          // torque per radian away from the target
    float damper = 0;          // torque per radian per second
    float targetPosition = 0;  // degrees
    static void Describe(TypeBuilder<JointSpring>& t);
};

class HingeJoint : public Joint {
public:
    glm::vec3 anchor{0.0f};
    glm::vec3 axis{1.0f, 0.0f, 0.0f};
    bool useLimits = false;
    JointLimits limits;
    bool useSpring = false;
    JointSpring spring;

    // Current angle (degrees) and angular speed (degrees per second) about the axis; 0 while the
    // joint does not hold.
    float Angle() const;
    float AngularSpeed() const;

    std::shared_ptr<Component> Clone() const override;
    static void Describe(TypeBuilder<HingeJoint>& t);
};

}  // namespace Engine
