/*
 * Keeps a bounded number and maps it to and from a list of level values, which GetCurrentLevel
 * needs in ascending order.
 */
#include "gameplay/ValueLevelAttributeUtil.h"

#include <algorithm>

namespace Wispmarsh {

void ValueLevelAttributeUtil::IncreaseAttributeByValue(float aValue) {
    currentValue = std::min(currentValue + aValue, maximumValue);
}

void ValueLevelAttributeUtil::DecreaseAttributeByValue(float aValue) {
    currentValue = std::max(currentValue - aValue, minimumValue);
}

void ValueLevelAttributeUtil::SetAttributeVaule(float aValue) {
    currentValue = std::max(std::min(aValue, maximumValue), minimumValue);
}

// Takes the level's value as it is, without applying minimumValue or maximumValue.
void ValueLevelAttributeUtil::SetValueToLevelValue(int aLevel) {
    if (levels.empty()) return;
    currentValue = GetLevelValue(aLevel);
}

// A value equal to a level counts as reached. With levels {10, 20, 40}, 25 gives 2, 40 gives 3 and
// 5 gives 0, meaning below the first level.
int ValueLevelAttributeUtil::GetCurrentLevel() const {
    for (std::size_t i = 0; i < levels.size(); ++i)
        if (levels[i] > currentValue) return static_cast<int>(i);
    return static_cast<int>(levels.size());
}

float ValueLevelAttributeUtil::GetLevelValue(int aLevel) const {
    if (levels.empty()) return 0;
    // The empty check must come first, because std::clamp requires the upper limit not to be below
    // 1.
    const int level = std::clamp(aLevel, 1, static_cast<int>(levels.size()));
    return levels[static_cast<std::size_t>(level - 1)];
}

void ValueLevelAttributeUtil::Describe(Engine::TypeBuilder<ValueLevelAttributeUtil>& t) {
    t.Field("levels", &ValueLevelAttributeUtil::levels)
        .Field("minimumValue", &ValueLevelAttributeUtil::minimumValue)
        .Field("maximumValue", &ValueLevelAttributeUtil::maximumValue)
        .Field("initialValue", &ValueLevelAttributeUtil::initialValue)
        .Field("currentValue", &ValueLevelAttributeUtil::currentValue);
}

}  // namespace Wispmarsh
