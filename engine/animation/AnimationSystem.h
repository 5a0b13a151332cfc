// AnimationSystem: advances every shown animator of a scene once per frame (the Animate phase,
// after the resumable steps and before LateUpdate).
//
//   auto& animation = scene.System<Engine::AnimationSystem>();   // created on first use
//
// Animators add themselves when shown and leave when hidden or destroyed; an animator shown during
// the phase starts with the next frame. Steady-state frames allocate nothing.
#pragma once

#include <cstddef>
#include <vector>

#include "engine/core/FrameSystem.h"

namespace Engine {

class Animator;

class AnimationSystem : public FrameSystem {
public:
    void Animate(float dt) override;

    void Register(Animator& animator);
    void Unregister(Animator& animator);
    std::size_t Count() const { return _animators.size() - _holes; }

private:
    void Compact();

    std::vector<Animator*> _animators;  // holes are nullptr until compacted
    std::size_t _holes = 0;
};

}  // namespace Engine
