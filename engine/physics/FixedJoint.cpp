/*
 * Supplies copying and field registration; JointState::Sync builds the constraint.
 */
#include "engine/physics/FixedJoint.h"

namespace Engine {

std::shared_ptr<Component> FixedJoint::Clone() const {
    return std::make_shared<FixedJoint>(*this);
}

void FixedJoint::Describe(TypeBuilder<FixedJoint>& t) {
    DescribeCommon(t);
}

}  // namespace Engine
