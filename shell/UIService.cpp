/*
 * Fills the level widgets of a screen from the current player's progress. The values are computed
 * in one step by ComputeLevelArea and then copied to the widgets, each of which is skipped if its
 * pointer is null. Nothing is remembered between calls, so a screen has to call again after the
 * level or XP changes.
 */
#include "shell/UIService.h"

#include "shell/GameService.h"
#include "shell/ServiceRegistry.h"
#include "shell/UIMath.h"
#include "shell/roles/PlayerProgress.h"
#include "shell/roles/Translation.h"

namespace Wispmarsh {

void UIService::UpdateLevelArea(Engine::Text* currentLevel, Engine::Text* currentLevelXP,
                                Engine::Text* nextLevel, Engine::Text* nextLevelXP, Engine::Slider* xpSlider,
                                Engine::Text* currentXP) {
    LevelAreaValues v = ComputeLevelArea(
        *GameService::LevelXp(), Services::Get<PlayerProgress>().CurrentLevel(),
        Services::Get<PlayerProgress>().PlayerXp(), Services::Get<PlayerProgress>().MaximumLevelReached(),
        Services::Get<Translation>().Translate("#Level"));
    if (currentXP) currentXP->SetText(v.currentXP);
    if (currentLevelXP) currentLevelXP->SetText(v.currentLevelXP);
    if (currentLevel) currentLevel->SetText(v.currentLevel);
    if (!v.showNext) {
        // The next-level fields of v were left empty on this path, so the texts are hidden rather
        // than set.
        if (nextLevelXP) nextLevelXP->GetNode().SetShown(false);
        if (nextLevel) nextLevel->GetNode().SetShown(false);
        if (xpSlider) xpSlider->SetValue(1.0f);
        return;
    }
    if (nextLevelXP) {
        nextLevelXP->SetText(v.nextLevelXP);
        // Shown explicitly, because an earlier call at the highest level may have hidden the same
        // node.
        nextLevelXP->GetNode().SetShown(true);
    }
    if (nextLevel) {
        nextLevel->SetText(v.nextLevel);
        nextLevel->GetNode().SetShown(true);
    }
    if (xpSlider) xpSlider->SetValue(v.slider);
}

}  // namespace Wispmarsh
