// FixedJoint: holds its body at the pose it had relative to connectedBody (or the world) when
// the joint took hold, as if the two were one piece.
//
//   // the spider's web: one joint, made once and switched for every anchor it reaches
//   auto* web = spiderBody.GetNode().AddComponent<Engine::FixedJoint>();
//   web->enabled = false;
//   ...
//   web->connectedBody = anchorBody->GetHandle<Engine::RigidBody>();
//   web->enabled = true;     // pinned where it is at the next step
//   ...
//   web->enabled = false;    // let go at the next step
//
// A joint added at run time and destroyed (scene.Destroy) works as well, at the cost of the
// component's allocations each time.
#pragma once

#include "engine/physics/Joint.h"

namespace Engine {

class FixedJoint : public Joint {
public:
    std::shared_ptr<Component> Clone() const override;
    static void Describe(TypeBuilder<FixedJoint>& t);
};

}  // namespace Engine
