/*
 * Pure calculations on plain values, with no widgets involved, so they can be run without a scene.
 */
#include "shell/UIMath.h"

#include <algorithm>

#include "shell/Format.h"

namespace Wispmarsh {

LevelAreaValues ComputeLevelArea(const ValueListModel& levelXp, int level, float xp, bool maximumLevelReached,
                                 const std::string& levelWord) {
    LevelAreaValues v;
    const auto& values = levelXp.values;
    auto entry = [&](int i) -> float {
        if (values.empty()) return 0.0f;
        // Clamped while still an int: level 0 asks for index -1, which would turn into a huge
        // index if it were converted to size_t first.
        return values[static_cast<std::size_t>(std::clamp(i, 0, static_cast<int>(values.size()) - 1))];
    };
    v.currentXP = Format("{0:f0}", {xp});
    v.currentLevelXP = Format("{0:f0}", {entry(level - 1)});
    v.currentLevel = Format("{0} {1}", {levelWord, level});
    // A level past the table's end has no next threshold: show it as the highest.
    if (maximumLevelReached || level >= static_cast<int>(values.size())) {
        v.showNext = false;
        v.slider = 1.0f;
        return v;
    }
    v.showNext = true;
    float low = entry(level - 1), high = entry(level);
    v.nextLevelXP = Format("{0:f0}", {high});
    v.nextLevel = Format("{0} {1}", {levelWord, level + 1});
    // With thresholds 0, 100, 250, level 2 and 160 XP, low is 100 and high is 250, giving 60 / 150
    // = 0.4. Equal or falling thresholds give a full bar instead of a division by zero.
    v.slider = high > low ? std::clamp((xp - low) / (high - low), 0.0f, 1.0f) : 1.0f;
    return v;
}

float ComputeScaleFactor(float referenceWidth, float referenceHeight, float maxScaleFactor, float screenWidth,
                         float screenHeight) {
    if (referenceWidth == 0 || referenceHeight == 0) return 0.0f;
    float f = screenWidth / referenceWidth;
    // For a 1000 x 500 reference on a 1500 x 1000 screen the ratios are 1.5 and 2, so 1.5 is kept
    // and the interface still fits the width.
    if (f > screenHeight / referenceHeight) f = screenHeight / referenceHeight;
    if (f > maxScaleFactor) f = maxScaleFactor;
    return f;
}

}  // namespace Wispmarsh
