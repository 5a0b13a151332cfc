// FixedJoint: holds its body at the pose it had relative to connectedBody (or the world) when
// the joint took hold, as if the two were one piece.
//
//   // pin the spider to the anchor it reached, where it is now:
//   auto* joint = spiderBody.GetNode().AddComponent<Engine::FixedJoint>();
//   joint->connectedBody = anchorBody->GetHandle<Engine::RigidBody>();
//   ...
//   scene.Destroy(*joint);   // let go (at the end of the frame; hiding the node lets go at once)
#pragma once

#include "engine/physics/Joint.h"

namespace Engine {

class FixedJoint : public Joint {
public:
    std::shared_ptr<Component> Clone() const override;
    static void Describe(TypeBuilder<FixedJoint>& t);
};

}  // namespace Engine
