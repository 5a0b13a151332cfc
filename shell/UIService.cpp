#include "shell/UIService.h"

#include "shell/GameService.h"
#include "shell/ShellServices.h"
#include "shell/UIMath.h"

namespace Wispmarsh {

void UIService::UpdateLevelArea(Engine::Text* currentLevel, Engine::Text* currentLevelXP,
                                Engine::Text* nextLevel, Engine::Text* nextLevelXP, Engine::Slider* xpSlider,
                                Engine::Text* currentXP) {
    LevelAreaValues v =
        ComputeLevelArea(*GameService::LevelXp(), ShellCalls::CurrentLevel(), ShellCalls::PlayerXp(),
                         ShellCalls::MaximumLevelReached(), ShellCalls::Translate("#Level"));
    if (currentXP) currentXP->SetText(v.currentXP);
    if (currentLevelXP) currentLevelXP->SetText(v.currentLevelXP);
    if (currentLevel) currentLevel->SetText(v.currentLevel);
    if (!v.showNext) {
        if (nextLevelXP) nextLevelXP->GetNode().SetShown(false);
        if (nextLevel) nextLevel->GetNode().SetShown(false);
        if (xpSlider) xpSlider->SetValue(1.0f);
        return;
    }
    if (nextLevelXP) {
        nextLevelXP->SetText(v.nextLevelXP);
        nextLevelXP->GetNode().SetShown(true);
    }
    if (nextLevel) {
        nextLevel->SetText(v.nextLevel);
        nextLevel->GetNode().SetShown(true);
    }
    if (xpSlider) xpSlider->SetValue(v.slider);
}

}  // namespace Wispmarsh
