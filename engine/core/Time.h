// Time: the game clock (scaled, stops at time scale 0), the real clock, frame and fixed-step times.
//
// The frame loop advances it once per frame with BeginFrame(realDelta). Headless runs pass a fixed
// real delta (1/60 s by default), so the real clock is simulated too and runs are repeatable.
#pragma once

#include <cstdint>

namespace Engine {

class Time {
public:
    static constexpr float kDefaultFixedDeltaTime = 0.02f;
    // A long stall (debugger, slow load) never turns into one huge game step.
    static constexpr float kMaximumDeltaTime = 1.0f / 3.0f;

    static double GameTime();      // scaled seconds since start
    static float DeltaTime();      // scaled seconds of this frame (fixed step inside FixedUpdate)
    static double RealTime();      // real seconds since start
    static float RealDeltaTime();  // real seconds of this frame
    static float TimeScale();
    static void SetTimeScale(float scale);  // negative values count as 0
    static float FixedDeltaTime();
    static void SetFixedDeltaTime(float seconds);
    static std::uint64_t FrameCount();
    static bool InFixedStep();

    // Frame loop only.
    static void BeginFrame(float realDelta);
    static void BeginFixedStep();
    static void EndFixedStep();
    static void Reset();
};

}  // namespace Engine
