// RigidbodyConstraints: which axes of a rigid body the simulation may not move (world axes).
//
//   body->constraints = RigidbodyConstraints::FreezePositionZ | RigidbodyConstraints::FreezeRotationX |
//                       RigidbodyConstraints::FreezeRotationY;   // stays in the x/y plane
//
// A frozen position axis keeps its coordinate exactly; a frozen rotation axis gets no angular
// velocity, so a body that starts upright in the plane only ever turns about z. Content files give
// the flags as one name ("FreezeRotation"), a list of names, or the integer mask (the values are
// Unity's, so masks copied from there mean the same).
#pragma once

#include <cstdint>

#include "engine/core/TypeRegistry.h"

namespace Engine {

enum class RigidbodyConstraints : std::uint32_t {
    None = 0,
    FreezePositionX = 1u << 1,
    FreezePositionY = 1u << 2,
    FreezePositionZ = 1u << 3,
    FreezeRotationX = 1u << 4,
    FreezeRotationY = 1u << 5,
    FreezeRotationZ = 1u << 6,
    FreezePosition = FreezePositionX | FreezePositionY | FreezePositionZ,
    FreezeRotation = FreezeRotationX | FreezeRotationY | FreezeRotationZ,
    FreezeAll = FreezePosition | FreezeRotation,
};

constexpr RigidbodyConstraints operator|(RigidbodyConstraints a, RigidbodyConstraints b) {
    return static_cast<RigidbodyConstraints>(static_cast<std::uint32_t>(a) | static_cast<std::uint32_t>(b));
}
constexpr RigidbodyConstraints operator&(RigidbodyConstraints a, RigidbodyConstraints b) {
    return static_cast<RigidbodyConstraints>(static_cast<std::uint32_t>(a) & static_cast<std::uint32_t>(b));
}
constexpr bool HasAny(RigidbodyConstraints set, RigidbodyConstraints flags) {
    return (static_cast<std::uint32_t>(set) & static_cast<std::uint32_t>(flags)) != 0;
}

// Loads the flags from a name, a list of names or an integer mask; anything else is a content error.
void LoadRigidbodyConstraints(RigidbodyConstraints& out, const Json& j, LoadContext& ctx);

template <>
struct FieldTraits<RigidbodyConstraints> {
    static void Load(RigidbodyConstraints& v, const Json& j, LoadContext& ctx) {
        LoadRigidbodyConstraints(v, j, ctx);
    }
    static constexpr bool kReference = false;
    static constexpr int kFloats = 0;
};

}  // namespace Engine
