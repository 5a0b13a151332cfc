// PlayerProgress: what the shell reads and changes of the player's record (the player module
// implements it). The bodies are the fallbacks for a shell running without a player record.
#pragma once

namespace Wispmarsh {

class PlayerProgress {
public:
    virtual ~PlayerProgress() = default;

    // Loads or creates the record and starts the connection; its paths end by setting
    // SceneService::SetReady(true). Fallback: a warning, then Ready is set at once.
    virtual void Init();
    // Gives the selected spider type to the run's stats when the game world is shown.
    virtual void InitDataForInGameScene() {}
    virtual bool MaximumLevelReached() { return false; }
    // The reward-video timer has run out.
    virtual bool IsRewardVideoToDisplay() { return false; }
    virtual void ResetRewardVideoTimer() {}
    // The record's SpiderMenuChecked flag.
    virtual bool SpiderMenuChecked() { return false; }
    virtual void SetSpiderMenuChecked(bool) {}
    virtual void SavePlayerData() {}
    virtual float RecordDistance() { return 0.0f; }
    virtual float PlayerXp() { return 0.0f; }
    // Fallback: the level the XP table gives for PlayerXp().
    virtual int CurrentLevel();
};

}  // namespace Wispmarsh
