#include "gameplay/autoplay/AutoPlayer.h"

#include <algorithm>
#include <cmath>

namespace Wispmarsh {

void AutoPlayer::Reset() {
    _seen = false;
    _stillFor = 0;
    _nextPress = 0;
}

std::optional<glm::vec3> AutoPlayer::Decide(const RunView& view) {
    // The speed as a player judges it: how far the spider moved since the last frame.
    const glm::vec3 velocity =
        _seen && view.frameTime > 0 ? (view.spider - _lastPosition) / view.frameTime : glm::vec3(0.0f);
    _lastPosition = view.spider;
    _seen = true;
    const bool hanging = view.webHoldsStem && !view.webShooting;
    _stillFor =
        hanging && glm::length(velocity) < _settings.deadSwingSpeed ? _stillFor + view.frameTime : 0.0f;
    // The game ignores a press that comes sooner than its press rate allows.
    if (!(view.time > _nextPress)) return std::nullopt;

    std::optional<glm::vec3> at;
    if (view.webHoldsStem) {
        if (!view.webShooting) at = WhileHanging(view, velocity);
    } else if (!view.webShooting && !view.pullingFly) {
        at = WhileFlying(view, velocity);
    }
    if (!at || !view.OnScreen(*at)) return std::nullopt;
    return Pressed(view, *at);
}

std::optional<glm::vec3> AutoPlayer::WhileHanging(const RunView& view, const glm::vec3& velocity) const {
    const glm::vec3& p = view.spider;
    const glm::vec3& a = view.anchor;
    // Hanging still goes nowhere: drop and catch a stem on the way down.
    if (_stillFor >= _settings.deadSwingSeconds) return p;
    // Before the stem the swing still carries the spider forward.
    if (p.x <= a.x) return std::nullopt;
    const float ahead = glm::degrees(std::atan2(p.x - a.x, a.y - p.y));  // 0 straight below the stem
    const bool rising = velocity.y > 0;
    bool letGo = p.x - view.mowerX < _settings.mowerDanger;
    letGo = letGo || (rising && ahead > _settings.releaseAngle);
    letGo = letGo || (rising && velocity.x < _settings.stallSpeed);
    letGo =
        letGo || (view.energy <= _settings.lowEnergy && rising && ahead > _settings.lowEnergyReleaseAngle);
    // A strong swing would throw the spider over every stem: go now, flatter and farther.
    if (rising && !view.stems.empty()) {
        float highest = view.stems.front().y;
        for (const glm::vec3& s : view.stems) highest = std::max(highest, s.y);
        const float apex = p.y + velocity.y * velocity.y / (2 * _settings.gravity);
        letGo = letGo || apex > highest + _settings.apexAboveStems;
    }
    if (!letGo) return std::nullopt;
    return p;  // any press lets go; the spider is where the eye is
}

std::optional<glm::vec3> AutoPlayer::WhileFlying(const RunView& view, const glm::vec3& velocity) const {
    const glm::vec3& p = view.spider;
    const bool low = p.y < _settings.lowHeight;
    if (!low) {
        const glm::vec3* nearest = nullptr;
        float nearestDistance = _settings.flyReach;
        for (const glm::vec3& fly : view.flies) {
            const float d = glm::distance(fly, p);
            if (fly.x > p.x && d < nearestDistance) {
                nearest = &fly;
                nearestDistance = d;
            }
        }
        if (nearest) return *nearest;
        // Still rising: the next stem is best caught from the top of the flight.
        if (velocity.y > _settings.topOfFlightSpeed) return std::nullopt;
    }
    const float from = low ? -_settings.lowReachBehind : _settings.stemMinAhead;
    const glm::vec3* best = nullptr;
    for (const glm::vec3& s : view.stems) {
        if (s.x <= p.x + from || s.x >= p.x + _settings.stemReachAhead) continue;
        if (s.y <= p.y + _settings.stemMinAbove || s.y >= p.y + _settings.stemMaxAbove) continue;
        if (!best || s.x > best->x) best = &s;
    }
    if (!best && velocity.y < 0) {
        // Falling past the tops with nothing above: anything ahead and not far below.
        for (const glm::vec3& s : view.stems) {
            if (s.x <= p.x + _settings.stemMinAhead || s.x >= p.x + _settings.stemReachAhead) continue;
            if (s.y <= p.y - _settings.belowReach) continue;
            if (!best || s.x > best->x) best = &s;
        }
    }
    if (!best) return std::nullopt;
    return *best;
}

std::optional<glm::vec3> AutoPlayer::Pressed(const RunView& view, const glm::vec3& at) {
    _nextPress = view.time + view.pressInterval;
    return at;
}

}  // namespace Wispmarsh
