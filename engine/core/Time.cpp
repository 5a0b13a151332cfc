/*
 * Keeps one process-wide set of clock values that the getters read and the frame loop writes.
 * BeginFrame advances both clocks and the frame count together, while BeginFixedStep and
 * EndFixedStep bracket the time in which DeltaTime reports the fixed step instead of the frame's.
 * The state has no lock, so reads and writes belong on one thread.
 */
#include "engine/core/Time.h"

#include <algorithm>

namespace Engine {
namespace {

struct TimeState {
    double gameTime = 0;
    float deltaTime = 0;
    double realTime = 0;
    float realDelta = 0;
    float timeScale = 1;
    float fixedDelta = Time::kDefaultFixedDeltaTime;
    std::uint64_t frameCount = 0;
    bool inFixed = false;
};

TimeState g;

}  // namespace

double Time::GameTime() {
    return g.gameTime;
}
float Time::DeltaTime() {
    return g.inFixed ? g.fixedDelta : g.deltaTime;
}
double Time::RealTime() {
    return g.realTime;
}
float Time::RealDeltaTime() {
    return g.realDelta;
}
float Time::TimeScale() {
    return g.timeScale;
}
void Time::SetTimeScale(float scale) {
    g.timeScale = std::max(0.0f, scale);
}
float Time::FixedDeltaTime() {
    return g.fixedDelta;
}
void Time::SetFixedDeltaTime(float seconds) {
    g.fixedDelta = std::max(0.001f, seconds);
}
std::uint64_t Time::FrameCount() {
    return g.frameCount;
}
bool Time::InFixedStep() {
    return g.inFixed;
}

void Time::BeginFrame(float realDelta) {
    realDelta = std::max(0.0f, realDelta);
    g.realDelta = realDelta;
    g.realTime += realDelta;
    // The clamp comes before the scale: a 0.5 s stall at scale 2 gives 1/3 * 2, about 0.667 game
    // seconds, while realTime still gains 0.5.
    g.deltaTime = std::min(realDelta, kMaximumDeltaTime) * g.timeScale;
    g.gameTime += g.deltaTime;
    ++g.frameCount;
}

void Time::BeginFixedStep() {
    g.inFixed = true;
}
void Time::EndFixedStep() {
    g.inFixed = false;
}

void Time::Reset() {
    g = TimeState{};
}

}  // namespace Engine
