// FrameSystem: an engine module that takes part in the frame (physics, animation, rendering,
// audio). A scene owns one instance of each system type that was asked for.
#pragma once

namespace Engine {

class FrameSystem {
public:
    virtual ~FrameSystem() = default;
    virtual void FixedStep(float dt) {}  // after FixedUpdate: physics and trigger callbacks
    virtual void Animate(float dt) {}    // after the resumable steps: animators and clip events
    virtual void Render() {}
    virtual void Audio() {}
};

}  // namespace Engine
