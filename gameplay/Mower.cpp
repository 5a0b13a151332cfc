/*
 * Chases the spider by adding to the node's x each frame while a run is live and the tutorial is
 * off. Update checks the run flags, then MoveLawnMower checks the start timer and that a spider
 * exists, and Speed turns the gap and the distance made into units per second. Speed changes no
 * state, so it can be called at any time.
 */
#include "gameplay/Mower.h"

#include <cmath>

#include "engine/core/Time.h"
#include "gameplay/Spider.h"
#include "shell/GameService.h"

namespace Wispmarsh {

void Mower::Describe(Engine::TypeBuilder<Mower>& t) {
    t.Field("mowerMinSpeed", &Mower::mowerMinSpeed)
        .Field("mowerMinSpeedRatio", &Mower::mowerMinSpeedRatio)
        .Field("mowerMaxSpeed", &Mower::mowerMaxSpeed)
        .Field("mowerMaxSpeedRatio", &Mower::mowerMaxSpeedRatio)
        .Field("mowerSpeedRatio", &Mower::mowerSpeedRatio)
        .Field("mowerStartDelayTime", &Mower::mowerStartDelayTime);
    t.Operation("ResetMowerStartDelayTimer", &Mower::ResetMowerStartDelayTimer);
}

void Mower::Awake() {
    mowerBody = GetNode().GetHandle();
}

void Mower::SetPosition(const glm::vec3& aPosition) {
    GetNode().SetWorldPosition(aPosition);
}

glm::vec3 Mower::GetPosition() const {
    return GetNode().WorldPosition();
}

void Mower::ResetMowerStartDelayTimer() {
    // Stores the end of the wait as a game time, so a second call starts the full delay again from
    // now.
    mowerStartTimer = Engine::Time::GameTime() + mowerStartDelayTime;
}

namespace {

// The rise of a bound with distance; a ratio that is not positive (broken tuning) adds nothing.
float Rise(float distanceMade, float ratio) {
    return ratio > 0 ? distanceMade / ratio : 0.0f;
}

}  // namespace

float Mower::Speed(float spiderX, float distanceMade) const {
    float gap = std::abs(spiderX - GetPosition().x);
    // With the default settings, a gap of 40 at distance 5000 gives 40 * (0.3 + 0.1) = 16, which
    // lies between the floor of 11 and the ceiling of 30.5.
    float speed = gap * (mowerSpeedRatio + distanceMade / 50000.0f);
    float floor = mowerMinSpeed + Rise(distanceMade, mowerMinSpeedRatio);
    if (speed < floor) speed = floor;
    float ceiling = mowerMaxSpeed + Rise(distanceMade, mowerMaxSpeedRatio);
    if (speed > ceiling) speed = ceiling;
    return speed;
}

void Mower::Update() {
    const GameDataModel& run = *GameService::GameDataModel();
    if (run.playMode && !run.tutorialMode) MoveLawnMower();
}

void Mower::MoveLawnMower() {
    if (Engine::Time::GameTime() <= mowerStartTimer) return;
    Spider* spider = Spider::Current();
    if (!spider) return;
    float speed = Speed(spider->GetPosition().x, GameService::GameDataModel()->distanceMade);
    glm::vec3 p = GetPosition();
    p.x += speed * Engine::Time::DeltaTime();
    SetPosition(p);
}

}  // namespace Wispmarsh
