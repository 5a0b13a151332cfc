// SpawnerTick: the half-second beat the spawners work on, so that laying and recycling the lawn
// is not paid every frame.
//
//   if (SpawnerTickDue(_updateTimer, Engine::Time::DeltaTime())) LayAhead();
#pragma once

namespace Wispmarsh {

inline constexpr float kSpawnerTickSeconds = 0.5f;

// Compared before the frame's time is added: a due tick resets the timer and does not count this
// frame's time, so the beat stays the same whatever the frame rate.
inline bool SpawnerTickDue(float& updateTimer, float deltaTime) {
    if (updateTimer > kSpawnerTickSeconds) {
        updateTimer = 0;
        return true;
    }
    updateTimer += deltaTime;
    return false;
}

}  // namespace Wispmarsh
