#include "player/PlayerRegistration.h"

#include "engine/core/TypeRegistry.h"
#include "player/CloudSaveService.h"
#include "player/PlayerDataService.h"
#include "shell/ShellServices.h"

namespace Wispmarsh {

void RegisterPlayerTypes() {
    Engine::TypeRegistry::RegisterComponent<PlayerDataService>("PlayerDataService");
    Engine::TypeRegistry::RegisterComponent<CloudSaveService>("CloudSaveService");

    using P = PlayerDataService;
    ShellServices& shell = Shell();
    shell.playerDataInit = [] { P::Init(); };
    shell.initDataForInGameScene = [] { P::InitDataForInGameScene(); };
    shell.maximumLevelReached = [] { return P::MaximumLevelReached(); };
    shell.isRewardVideoToDisplay = [] { return P::IsRewardVideoToDisplay(); };
    shell.resetRewardVideoTimer = [] { P::ResetRewardVideoTimer(); };
    shell.spiderMenuChecked = [] { return P::Data().SpiderMenuChecked; };
    shell.setSpiderMenuChecked = [](bool value) { P::Data().SpiderMenuChecked = value; };
    shell.savePlayerData = [] { P::SavePlayerData(); };
    shell.recordDistance = [] { return static_cast<float>(P::Data().RecordDistance); };
    shell.playerXp = [] { return static_cast<float>(P::Data().Xp); };
    shell.currentLevel = [] { return P::GetCurrentLevel(); };
}

}  // namespace Wispmarsh
