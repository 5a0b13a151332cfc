// Conversions between the engine's glm types and Bullet's, and the pose of a node in the world.
#pragma once

#include <btBulletDynamicsCommon.h>

#include <glm/glm.hpp>
#include <glm/gtc/quaternion.hpp>

#include "engine/core/Node.h"

namespace Engine::PhysicsDetail {

inline btVector3 ToBt(const glm::vec3& v) {
    return btVector3(v.x, v.y, v.z);
}
inline glm::vec3 ToGlm(const btVector3& v) {
    return glm::vec3(v.x(), v.y(), v.z());
}
inline btQuaternion ToBt(const glm::quat& q) {
    return btQuaternion(q.x, q.y, q.z, q.w);
}
inline glm::quat ToGlm(const btQuaternion& q) {
    return glm::quat(q.w(), q.x(), q.y(), q.z());
}
inline btTransform ToBt(const glm::vec3& position, const glm::quat& rotation) {
    return btTransform(ToBt(rotation), ToBt(position));
}

// A node's world position, rotation and scale, as the physics reads them.
struct NodePose {
    glm::vec3 position{0.0f};
    glm::quat rotation{1.0f, 0.0f, 0.0f, 0.0f};
    glm::vec3 scale{1.0f};

    static NodePose Of(const Node& node) {
        return {node.WorldPosition(), node.WorldRotation(), node.LossyScale()};
    }
    // Exact comparison on purpose: any change made by code, however small, is a move.
    bool SamePlace(const NodePose& o) const { return position == o.position && rotation == o.rotation; }
    bool operator==(const NodePose& o) const = default;
};

}  // namespace Engine::PhysicsDetail
