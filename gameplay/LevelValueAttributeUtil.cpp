/*
 * Keeps a level counted from 1 and turns it into a value from the levels list. Awake sets the
 * starting level and, if asked, overwrites the list with evenly spaced values; the setters move
 * the level, and both getters read through At, which clamps the index.
 */
#include "gameplay/LevelValueAttributeUtil.h"

#include <algorithm>

namespace Wispmarsh {

void LevelValueAttributeUtil::Awake() {
    currentlevel = initialLevel;
    if (linearLevels && !levels.empty()) {
        // A single level has no spread: it is the minimum.
        const float steps = levels.size() > 1 ? static_cast<float>(levels.size() - 1) : 1.0f;
        // Three levels from 10 to 20 give steps = 2 and the values 10, 15 and 20.
        for (std::size_t i = 0; i < levels.size(); ++i)
            levels[i] = minimumValue + (maximumValue - minimumValue) / steps * static_cast<float>(i);
    }
}

void LevelValueAttributeUtil::IncreaseLevelByValue(int aValue) {
    currentlevel = std::min(currentlevel + aValue, static_cast<int>(levels.size()));
}

void LevelValueAttributeUtil::DecreaseLevelByValue(int aValue) {
    currentlevel = std::max(currentlevel - aValue, 1);
}

void LevelValueAttributeUtil::SetLevel(int aLevel) {
    // The inner max keeps the upper bound at 1 for an empty list, since std::clamp needs low <=
    // high.
    currentlevel = std::clamp(aLevel, 1, std::max(static_cast<int>(levels.size()), 1));
}

float LevelValueAttributeUtil::At(int index) const {
    if (levels.empty()) return 0;
    // The empty case has returned above, so the upper bound is at least 0 here.
    return levels[static_cast<std::size_t>(std::clamp(index, 0, static_cast<int>(levels.size()) - 1))];
}

float LevelValueAttributeUtil::GetCurrentLevelValue() const {
    return At(currentlevel - 1);
}

float LevelValueAttributeUtil::GetLevelValue(int aLevel) const {
    return At(aLevel);
}

void LevelValueAttributeUtil::Describe(Engine::TypeBuilder<LevelValueAttributeUtil>& t) {
    t.Field("levels", &LevelValueAttributeUtil::levels)
        .Field("linearLevels", &LevelValueAttributeUtil::linearLevels)
        .Field("minimumValue", &LevelValueAttributeUtil::minimumValue)
        .Field("maximumValue", &LevelValueAttributeUtil::maximumValue)
        .Field("initialLevel", &LevelValueAttributeUtil::initialLevel)
        .Field("currentlevel", &LevelValueAttributeUtil::currentlevel);
}

}  // namespace Wispmarsh
