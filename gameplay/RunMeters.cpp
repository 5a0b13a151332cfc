#include "gameplay/RunMeters.h"

#include <cmath>
#include <limits>

#include "shell/Format.h"

namespace Wispmarsh {

namespace {
// A broken energy value (huge, NaN) must not build a bar of millions of letters.
constexpr int kMaxBarLetters = 1000;
}  // namespace

int RoundHalfToEven(float value) {
    if (std::isnan(value)) return 0;
    // nearbyint rounds halves to even in the default rounding mode.
    const double rounded = std::nearbyint(static_cast<double>(value));
    if (rounded >= static_cast<double>(std::numeric_limits<int>::max()))
        return std::numeric_limits<int>::max();
    if (rounded <= static_cast<double>(std::numeric_limits<int>::min()))
        return std::numeric_limits<int>::min();
    return static_cast<int>(rounded);
}

void BuildEnergyBar(std::string& buffer, float energy) {
    buffer.clear();
    int letters = RoundHalfToEven(energy);
    if (letters > kMaxBarLetters) letters = kMaxBarLetters;
    if (letters > 0) buffer.append(static_cast<std::size_t>(letters), 'I');
}

std::string DistanceText(float distance) {
    return Format("{0:f0}''", {distance});
}

bool DistanceMeter::Update(float spiderX, float bufferDistance, bool tutorialMode, float& distanceMade) {
    if (tutorialMode) _tutorialDistance = spiderX - bufferDistance;
    const float d = spiderX - bufferDistance - _tutorialDistance;
    if (!(d > distanceMade)) return false;
    distanceMade = d;
    return true;
}

}  // namespace Wispmarsh
