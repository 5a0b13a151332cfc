// RegisterPhysicsTypes: makes the physics components and records known to content files.
//
//   { "type": "RigidBody", "mass": 1, "drag": 0.5, "angularDrag": 0.05, "useGravity": true,
//     "isKinematic": false, "constraints": ["FreezePositionZ", "FreezeRotationX", "FreezeRotationY"] }
//   { "type": "BoxCollider", "size": [1, 1, 1], "center": [0, 0, 0], "isTrigger": false,
//     "layer": 0, "collisionMask": 4294967295, "friction": 0.6, "bounciness": 0 }
//   { "type": "SphereCollider", "radius": 0.5, ... }   { "type": "CapsuleCollider", "radius": 0.5,
//     "height": 2, "direction": 1, ... }
//   { "type": "FixedJoint", "connectedBody": {"node": "Anchor"}, "enableCollision": false }
//   { "type": "HingeJoint", "anchor": [0, 0, 0], "axis": [0, 0, 1], "useLimits": true,
//     "limits": {"min": -30, "max": 30}, "useSpring": true,
//     "spring": {"spring": 20, "damper": 2, "targetPosition": 0} }
//   { "type": "ConstantForce", "force": [0, 0, 0], "relativeForce": [0, -30, 0],
//     "torque": [0, 0, 0], "relativeTorque": [0, 0, 0] }
//
// Runs by itself when the physics library is linked into a program that uses it; calling it again
// is harmless.
#pragma once

namespace Engine {

void RegisterPhysicsTypes();

}  // namespace Engine
