/*
 * Registers two component types by name and puts an adapter between the shell and
 * PlayerDataService. The adapter holds no state: it forwards each call to class-level functions or
 * to the current record, so Init must run before the calls that read that record.
 */
#include "player/PlayerRegistration.h"

#include "engine/core/TypeRegistry.h"
#include "player/CloudSaveService.h"
#include "player/PlayerDataService.h"
#include "shell/ServiceRegistry.h"
#include "shell/roles/PlayerProgress.h"

namespace Wispmarsh {

namespace {

// The shell's view of the player record, answered by PlayerDataService.
class PlayerProgressFromRecord final : public PlayerProgress {
    using P = PlayerDataService;

public:
    void Init() override { P::Init(); }
    void InitDataForInGameScene() override { P::InitDataForInGameScene(); }
    bool MaximumLevelReached() override { return P::MaximumLevelReached(); }
    bool IsRewardVideoToDisplay() override { return P::IsRewardVideoToDisplay(); }
    void ResetRewardVideoTimer() override { P::ResetRewardVideoTimer(); }
    bool SpiderMenuChecked() override { return P::Data().SpiderMenuChecked; }
    // Changes only the record in memory; SavePlayerData has to follow for the flag to reach the
    // device.
    void SetSpiderMenuChecked(bool value) override { P::Data().SpiderMenuChecked = value; }
    void SavePlayerData() override { P::SavePlayerData(); }
    float RecordDistance() override { return static_cast<float>(P::Data().RecordDistance); }
    float PlayerXp() override { return static_cast<float>(P::Data().Xp); }
    int CurrentLevel() override { return P::GetCurrentLevel(); }
};

}  // namespace

void RegisterPlayerTypes() {
    Engine::TypeRegistry::RegisterComponent<PlayerDataService>("PlayerDataService");
    Engine::TypeRegistry::RegisterComponent<CloudSaveService>("CloudSaveService");

    // Static storage keeps the adapter alive after this function returns.
    static PlayerProgressFromRecord progress;
    Services::Register<PlayerProgress>(progress);
}

}  // namespace Wispmarsh
