/*
 * Lets the shell start and show a level without a player record: start-up logs a warning and
 * reports ready at once, since there is nothing to load or wait for.
 */
#include "shell/roles/PlayerProgress.h"

#include "engine/core/Log.h"
#include "shell/GameService.h"
#include "shell/SceneService.h"

namespace Wispmarsh {

void PlayerProgress::Init() {
    Engine::Log::Warning("No player record service installed: starting without a player record");
    SceneService::SetReady(true);
}

// PlayerXp() is virtual, so an implementation that overrides just the experience still gets the
// level matching it.
int PlayerProgress::CurrentLevel() {
    return GameService::LevelXp()->GetIndex(PlayerXp());
}

}  // namespace Wispmarsh
