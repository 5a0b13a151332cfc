// Mower: the lawn mower that chases the spider along +x. It waits mowerStartDelayTime after the
// run goes live, then closes a share of the gap every second (mowerSpeedRatio, growing by 1/50000
// per unit of distance made), never slower than mowerMinSpeed + distance / mowerMinSpeedRatio and
// never faster than mowerMaxSpeed + distance / mowerMaxSpeedRatio (the ceiling wins if they cross).
// It stands still in the tutorial. Its cutting volume is the MowerTriggerCollider below it.
//
//   mower->SetPosition(spawn);
//   mower->ResetMowerStartDelayTimer();   // when the run goes live
#pragma once

#include <glm/glm.hpp>

#include "engine/core/Component.h"
#include "engine/core/Handle.h"
#include "engine/core/Node.h"
#include "engine/core/TypeRegistry.h"

namespace Wispmarsh {

class Mower : public Engine::Behaviour<Mower> {
public:
    // Settings.
    float mowerMinSpeed = 6;
    float mowerMinSpeedRatio = 1000;
    float mowerMaxSpeed = 30;
    float mowerMaxSpeedRatio = 10000;
    float mowerSpeedRatio = 0.3f;
    float mowerStartDelayTime = 3;

    // Run-time state.
    double mowerStartTimer = 0;
    Engine::Handle<Engine::Node> mowerBody;

    void SetPosition(const glm::vec3& aPosition);
    glm::vec3 GetPosition() const;
    void ResetMowerStartDelayTimer();
    // The speed for this gap to the spider and distance made (units per second).
    float Speed(float spiderX, float distanceMade) const;

    void Awake() override;
    void Update() override;

    static void Describe(Engine::TypeBuilder<Mower>& t);

private:
    void MoveLawnMower();
};

}  // namespace Wispmarsh
