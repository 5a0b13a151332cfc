// The arithmetic behind the level area and the interface scaler, apart from the widgets.
#pragma once

#include <string>

#include "shell/Models.h"

namespace Wispmarsh {

// What the level area shows for a player at `level` with `xp` on the thresholds `levelXp`.
struct LevelAreaValues {
    std::string currentXP;       // "{0:f0}" of xp
    std::string currentLevelXP;  // threshold of the current level
    std::string currentLevel;    // "<#Level> <level>"
    bool showNext = false;       // false at the highest level: next texts hidden, bar full
    std::string nextLevelXP;
    std::string nextLevel;
    float slider = 1.0f;  // 0 .. 1
};

// levelWord is the translated "#Level". Levels outside the table are held to its ends, so a
// broken record or table never reads past it.
LevelAreaValues ComputeLevelArea(const ValueListModel& levelXp, int level, float xp, bool maximumLevelReached,
                                 const std::string& levelWord);

// The factor GUIScalerUtil applies: the screen over the reference size, the smaller of width and
// height, capped at maxScaleFactor. 0 when a reference size is 0 (the fixed scale is used then).
float ComputeScaleFactor(float referenceWidth, float referenceHeight, float maxScaleFactor, float screenWidth,
                         float screenHeight);

}  // namespace Wispmarsh
