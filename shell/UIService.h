// UIService: the level area the end screen and the upgrade menu both show - level, XP texts and
// the XP bar of the current player.
//
//   UIService::UpdateLevelArea(levelText, levelXpText, nextLevelText, nextLevelXpText, xpSlider, xpText);
//
// currentLevelXP, nextLevelXP and currentXP may be null. At the highest level the next-level
// texts are hidden and the bar is full.
#pragma once

#include "engine/ui/Graphics.h"
#include "engine/ui/Slider.h"

namespace Wispmarsh {

class UIService {
public:
    static void UpdateLevelArea(Engine::Text* currentLevel, Engine::Text* currentLevelXP,
                                Engine::Text* nextLevel, Engine::Text* nextLevelXP, Engine::Slider* xpSlider,
                                Engine::Text* currentXP);
};

}  // namespace Wispmarsh
