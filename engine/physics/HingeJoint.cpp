/*
 * Registers the hinge's settings and reports its angle and speed in degrees. The values come from
 * JointState, which works in radians and builds the constraint from these fields.
 */
#include "engine/physics/HingeJoint.h"

#include "engine/physics/detail/JointState.h"

namespace Engine {

void JointLimits::Describe(TypeBuilder<JointLimits>& t) {
    t.Field("min", &JointLimits::min);
    t.Field("max", &JointLimits::max);
}

void JointSpring::Describe(TypeBuilder<JointSpring>& t) {
    t.Field("spring", &JointSpring::spring);
    t.Field("damper", &JointSpring::damper);
    t.Field("targetPosition", &JointSpring::targetPosition);
}

// 0 is also returned without a state or constraint, so check IsHolding to tell that from a real
// zero.
float HingeJoint::Angle() const {
    return _state ? glm::degrees(_state->HingeAngle()) : 0.0f;
}

float HingeJoint::AngularSpeed() const {
    return _state ? glm::degrees(_state->HingeSpeed()) : 0.0f;
}

// FreshOnCopy leaves the copy's _state empty, so it holds nothing yet.
std::shared_ptr<Component> HingeJoint::Clone() const {
    return std::make_shared<HingeJoint>(*this);
}

void HingeJoint::Describe(TypeBuilder<HingeJoint>& t) {
    DescribeCommon(t);
    t.Field("anchor", &HingeJoint::anchor);
    t.Field("axis", &HingeJoint::axis);
    t.Field("useLimits", &HingeJoint::useLimits);
    t.Field("limits", &HingeJoint::limits);
    t.Field("useSpring", &HingeJoint::useSpring);
    t.Field("spring", &HingeJoint::spring);
}

}  // namespace Engine
