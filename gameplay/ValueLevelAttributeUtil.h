// ValueLevelAttributeUtil: a float value between a minimum and a maximum that can be set to one
// of a list of level values, and tells which level it has reached. Levels count from 1.
//
//   util->levels = {10, 20, 40};
//   util->SetValueToLevelValue(2);     // currentValue 20
//   util->GetCurrentLevel();           // 2: the index of the first level above 20
#pragma once

#include <vector>

#include "engine/core/Component.h"
#include "engine/core/TypeRegistry.h"

namespace Wispmarsh {

class ValueLevelAttributeUtil : public Engine::Behaviour<ValueLevelAttributeUtil> {
public:
    std::vector<float> levels;
    float minimumValue = 0;
    float maximumValue = 0;
    float initialValue = 0;
    float currentValue = 0;

    void IncreaseAttributeByValue(float aValue);
    void DecreaseAttributeByValue(float aValue);
    void SetAttributeVaule(float aValue);
    float GetCurrentValue() const { return currentValue; }

    // currentValue = the value of level aLevel, clamped to [1, number of levels]; no levels: unchanged.
    void SetValueToLevelValue(int aLevel);
    // The index of the first level above currentValue, or the number of levels when none is.
    int GetCurrentLevel() const;
    // The value of level aLevel (from 1), clamped to the known levels; 0 without levels.
    float GetLevelValue(int aLevel) const;
    int GetMaximumLevel() const { return static_cast<int>(levels.size()); }

    void Awake() override { currentValue = initialValue; }
    static void Describe(Engine::TypeBuilder<ValueLevelAttributeUtil>& t);
};

}  // namespace Wispmarsh
