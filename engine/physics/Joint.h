// Joint: ties the RigidBody on its own node to another body (connectedBody) or, when that is
// empty, to the world; the base of FixedJoint and HingeJoint.
//
// A joint takes hold on the first physics step at which both bodies are simulated, at the poses
// they have then: adding one at run time ties the bodies where they are now. A destroyed joint lets
// go when it is destroyed (at the end of the frame), a hidden one at once. While the connected body
// is hidden the joint is loose, and it takes hold again, at the poses of that moment, when the body
// comes back; once the connected body is destroyed the joint stays loose.
// A joint to the world holds its body's anchor at the world point where it was when the joint
// took hold, or where the body was last teleported to (so a pooled object moved by code keeps its
// joint at its new place).
//
// A joint that is not enabled holds nothing but stays on its node, ready to take hold again: a
// body tied now to one body, now to another (a web to an anchor) keeps one joint and switches it
// instead of adding and destroying one each time, which allocates. Enabled again, or given another
// connectedBody while enabled, it takes hold at the poses of that step; disabled, it lets go on
// the next step.
//
//   joint->connectedBody = anchor->GetHandle<RigidBody>();
//   joint->enabled = true;   // holds from the next step on
//   ...
//   joint->enabled = false;  // lets go on the next step
//
// Joints never break. The two tied bodies do not collide with each other unless enableCollision.
#pragma once

#include "engine/core/Component.h"
#include "engine/core/Handle.h"
#include "engine/core/TypeRegistry.h"
#include "engine/physics/FreshOnCopy.h"
#include "engine/physics/RigidBody.h"

namespace Engine {

struct JointState;

class Joint : public Component {
public:
    Handle<RigidBody> connectedBody;  // empty: the world
    bool enableCollision = false;
    bool enabled = true;

    Joint();
    Joint(const Joint&) = default;
    ~Joint() override;

    // The body on this joint's node, if any.
    RigidBody* Body() const;
    // True while the joint holds (enabled, both bodies simulated, the constraint in the world).
    bool IsHolding() const;

    void OnShown() override;
    void OnHidden() override;
    void OnDestroy() override;

    template <class T>
    static void DescribeCommon(TypeBuilder<T>& t) {
        t.Field("connectedBody", &Joint::connectedBody);
        t.Field("enableCollision", &Joint::enableCollision);
        t.Field("enabled", &Joint::enabled);
    }

protected:
    friend class PhysicsSystem;
    friend struct JointState;
    FreshOnCopy<JointState> _state;
};

}  // namespace Engine
