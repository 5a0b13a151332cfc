#include "engine/animation/AnimationSystem.h"

#include "engine/animation/Animator.h"
#include "engine/core/Scene.h"
#include "engine/core/Time.h"

namespace Engine {

void AnimationSystem::Animate(float dt) {
    const float realDt = Time::RealDeltaTime();
    // Clip events may show or hide animators: those added now wait for the next frame, those
    // removed leave a hole that is skipped.
    const std::size_t count = _animators.size();
    for (std::size_t i = 0; i < count; ++i) {
        Animator* a = _animators[i];
        if (!a) continue;
        const float step = a->unscaledTime ? realDt : dt;
        Scene::Guard(a, "Animate", [a, step] { a->Advance(step); });
    }
    Compact();
}

void AnimationSystem::Register(Animator& animator) {
    if (animator._system == this && animator._slot >= 0) return;
    if (animator._system && animator._system != this) animator._system->Unregister(animator);
    animator._system = this;
    animator._slot = static_cast<std::int32_t>(_animators.size());
    _animators.push_back(&animator);
}

void AnimationSystem::Unregister(Animator& animator) {
    if (animator._system != this || animator._slot < 0) return;
    _animators[static_cast<std::size_t>(animator._slot)] = nullptr;
    animator._slot = -1;
    animator._system = nullptr;
    ++_holes;  // compacted after the next Animate
}

void AnimationSystem::Compact() {
    if (_holes == 0) return;
    std::size_t out = 0;
    for (Animator* a : _animators) {
        if (!a) continue;
        a->_slot = static_cast<std::int32_t>(out);
        _animators[out++] = a;
    }
    _animators.resize(out);
    _holes = 0;
}

}  // namespace Engine
