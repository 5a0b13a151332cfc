// ValueAttributeUtil: a float value held between a minimum and a maximum (the spider's swing
// energy store is one). It starts at initialValue when the component is created.
//
//   energy->maximumValue = stats.maximumEnergy;
//   energy->SetAttributeVaule(stats.maximumEnergy);
//   energy->DecreaseAttributeByValue(drain);     // never below minimumValue
#pragma once

#include "engine/core/Component.h"
#include "engine/core/TypeRegistry.h"

namespace Wispmarsh {

class ValueAttributeUtil : public Engine::Behaviour<ValueAttributeUtil> {
public:
    float minimumValue = 0;
    float maximumValue = 0;
    float initialValue = 0;
    float currentValue = 0;

    // Adds, capped at maximumValue.
    void IncreaseAttributeByValue(float aValue);
    // Subtracts, floored at minimumValue.
    void DecreaseAttributeByValue(float aValue);
    // Stores the value capped at maximumValue, then floored at minimumValue (the minimum wins when
    // the bounds cross).
    void SetAttributeVaule(float aValue);
    float GetCurrentValue() const { return currentValue; }

    void Awake() override { currentValue = initialValue; }
    static void Describe(Engine::TypeBuilder<ValueAttributeUtil>& t);
};

}  // namespace Wispmarsh
