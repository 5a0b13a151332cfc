// LevelValueAttributeUtil: a level between 1 and the number of levels, each level with a value;
// with linearLevels the values are spread evenly from minimumValue to maximumValue when the
// component is created.
//
//   util->SetLevel(3);
//   float v = util->GetCurrentLevelValue();   // levels[2]
//   float w = util->GetLevelValue(3);         // levels[3]: this one counts from 0
#pragma once

#include <vector>

#include "engine/core/Component.h"
#include "engine/core/TypeRegistry.h"

namespace Wispmarsh {

class LevelValueAttributeUtil : public Engine::Behaviour<LevelValueAttributeUtil> {
public:
    std::vector<float> levels;
    bool linearLevels = false;
    float minimumValue = 0;
    float maximumValue = 0;
    int initialLevel = 1;
    int currentlevel = 1;

    // Adds, capped at the number of levels.
    void IncreaseLevelByValue(int aValue);
    // Subtracts, floored at 1.
    void DecreaseLevelByValue(int aValue);
    // Stores aLevel clamped to [1, number of levels].
    void SetLevel(int aLevel);
    // The value of the current level (0 without levels).
    float GetCurrentLevelValue() const;
    // levels[aLevel], counted from 0 and clamped to the known levels (0 without levels).
    float GetLevelValue(int aLevel) const;
    int GetCurrentLevel() const { return currentlevel; }

    void Awake() override;
    static void Describe(Engine::TypeBuilder<LevelValueAttributeUtil>& t);

private:
    float At(int index) const;
};

}  // namespace Wispmarsh
