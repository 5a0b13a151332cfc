// AutoPlayer: a bot that plays a run the way a sensible player would, from what is on the screen
// (RunView) - it presses where a player would tap, and the press then takes the player's path.
//
//   AutoPlayer bot;
//   bot.Reset();                                   // at every run start
//   if (auto at = bot.Decide(view)) controller->Press(view.ToScreen(*at));
//
// Falling, it shoots at a fly in reach ahead, else at the stem farthest ahead in its catch zone
// (ahead and above; low down any stem in reach), waiting for the top of a flight first. Hanging,
// it lets go once it has swung past the stem and is rising steeply or stalling, and lets go early
// when the energy bar is nearly empty (a weak swing) or the mower is close behind, or when the
// swing has died out. It keeps to the
// game's press rate and presses only what is on the screen. Settings name the judgement calls.
#pragma once

#include <glm/glm.hpp>
#include <optional>

#include "gameplay/autoplay/RunView.h"

namespace Wispmarsh {

class AutoPlayer {
public:
    struct Settings {
        float flyReach = 10;        // flies nearer than this and ahead are worth a shot
        float stemMinAhead = 2;     // the catch zone: from this far ahead of the spider ...
        float stemReachAhead = 16;  // ... to this far ahead, ...
        float stemMinAbove = 2;     // ... from this high above it ...
        float stemMaxAbove = 16;    // ... up to this high
        float lowHeight = 8;        // below this, a stem up to lowReachBehind behind will do
        float lowReachBehind = 6;
        float topOfFlightSpeed = 2;  // rising faster than this: wait for the top of the flight
        float releaseAngle = 40;     // degrees ahead of the stem's vertical, rising, to let go
        float stallSpeed = 1;        // forward speed below which a rising swing is stalling
        float lowEnergy = 1;         // at or below this much energy the swing is unpowered
        float lowEnergyReleaseAngle = 20;
        float mowerDanger = 14;       // mower this close behind: let go as soon as past the stem
        float apexAboveStems = 4;     // let go early rather than fly higher than this over the stems
        float gravity = 9.81f;        // the fall a player has learnt to expect, units per second^2
        float belowReach = 6;         // falling with nothing above: a stem ahead this far below will do
        float deadSwingSpeed = 1.5f;  // hanging slower than this for deadSwingSeconds: the swing died
        float deadSwingSeconds = 0.75f;
    };

    AutoPlayer() = default;
    explicit AutoPlayer(Settings settings) : _settings(settings) {}

    // Forgets the previous run.
    void Reset();
    // Once per frame of a live run: the world point to press now, if any.
    std::optional<glm::vec3> Decide(const RunView& view);

    const Settings& GetSettings() const { return _settings; }

private:
    std::optional<glm::vec3> WhileHanging(const RunView& view, const glm::vec3& velocity) const;
    std::optional<glm::vec3> WhileFlying(const RunView& view, const glm::vec3& velocity) const;
    std::optional<glm::vec3> Pressed(const RunView& view, const glm::vec3& at);

    Settings _settings;
    glm::vec3 _lastPosition{0.0f};
    bool _seen = false;
    float _stillFor = 0;  // seconds the spider has hung without swinging
    double _nextPress = 0;
};

}  // namespace Wispmarsh
