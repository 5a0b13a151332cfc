/*
 * Applies the bounds at the moment of each change, so moving a bound does not touch currentValue
 * until the next call.
 */
#include "gameplay/ValueAttributeUtil.h"

#include <algorithm>

namespace Wispmarsh {

// Checks the upper bound only, so aValue is expected not to be negative; DecreaseAttributeByValue
// likewise checks only the lower one.
void ValueAttributeUtil::IncreaseAttributeByValue(float aValue) {
    currentValue = std::min(currentValue + aValue, maximumValue);
}

void ValueAttributeUtil::DecreaseAttributeByValue(float aValue) {
    currentValue = std::max(currentValue - aValue, minimumValue);
}

void ValueAttributeUtil::SetAttributeVaule(float aValue) {
    currentValue = std::max(std::min(aValue, maximumValue), minimumValue);
}

void ValueAttributeUtil::Describe(Engine::TypeBuilder<ValueAttributeUtil>& t) {
    t.Field("minimumValue", &ValueAttributeUtil::minimumValue)
        .Field("maximumValue", &ValueAttributeUtil::maximumValue)
        .Field("initialValue", &ValueAttributeUtil::initialValue)
        .Field("currentValue", &ValueAttributeUtil::currentValue);
}

}  // namespace Wispmarsh
