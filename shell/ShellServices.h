// ShellServices: what the shell asks of services that other modules provide (the player record,
// ads, translation, the server connection, the run, audio).
//
// Each module installs its own entries at start-up, one line each, e.g. in its registration:
//   Wispmarsh::Shell().maximumLevelReached = [] { return PlayerDataService::MaximumLevelReached(); };
// An entry that nobody installed falls back to the default documented beside it, so the shell
// runs (boot, loading, navigation) on its own. Main thread only.
#pragma once

#include <functional>
#include <string>

namespace Engine {
class Node;
}

namespace Wispmarsh {

struct ShellServices {
    // --- player record ---
    // Loads or creates the record and starts the connection; its paths end by setting
    // SceneService::SetReady(true). Default: a warning, then Ready is set at once.
    std::function<void()> playerDataInit;
    // Gives the selected spider type to the run's stats. Default: nothing.
    std::function<void()> initDataForInGameScene;
    // Default: false.
    std::function<bool()> maximumLevelReached;
    // The reward-video timer has run out. Default: false.
    std::function<bool()> isRewardVideoToDisplay;
    // Default: nothing.
    std::function<void()> resetRewardVideoTimer;
    // The record's SpiderMenuChecked flag (get/set) and SavePlayerData. Defaults: false / nothing / nothing.
    std::function<bool()> spiderMenuChecked;
    std::function<void(bool)> setSpiderMenuChecked;
    std::function<void()> savePlayerData;
    // The record's RecordDistance. Default: 0.
    std::function<float()> recordDistance;
    // The record's Xp and the current level. Defaults: 0 and LevelXp.GetIndex(Xp).
    std::function<float()> playerXp;
    std::function<int()> currentLevel;

    // --- ads ---
    // Default: false (no ad is ever loaded).
    std::function<bool()> isRewardedVideoAdLoaded;

    // --- translation ---
    // Default: an information line naming the language.
    std::function<void(const std::string&)> setLanguage;
    // Translates every text below the node. Default: nothing.
    std::function<void(Engine::Node&)> translateObjectAndChildren;
    // The text of a key such as "#Level". Default: the key without its '#'.
    std::function<std::string(const std::string&)> translate;

    // --- server connection ---
    // Defaults: not connected; connect and disconnect do nothing.
    std::function<bool()> connected;
    std::function<void(const std::string& source)> connect;
    std::function<void()> disconnect;

    // --- the run and the screens ---
    // InGameController.StartGame: starts a run. Default: an information line.
    std::function<void()> startGame;
    // The main menu's FinishIntro, called by the camera's intro clip. Default: an information line.
    std::function<void()> finishIntro;
    // The main-menu spider model (its first child carries the animator that turns it). Default: none.
    std::function<Engine::Node*()> mainMenuSpiderModel;

    // Gives a node created from a pool back to its pool. Default: the node is destroyed.
    std::function<void(Engine::Node&)> destroyPooled;

    // --- audio ---
    // Plays a named sound ("Cheering"). Default: nothing.
    std::function<void(const std::string&)> playSound;
};

ShellServices& Shell();

// The entries with their defaults filled in where nothing was installed.
namespace ShellCalls {
void PlayerDataInit();
void InitDataForInGameScene();
bool MaximumLevelReached();
bool IsRewardVideoToDisplay();
void ResetRewardVideoTimer();
bool SpiderMenuChecked();
void SetSpiderMenuChecked(bool value);
void SavePlayerData();
float RecordDistance();
float PlayerXp();
int CurrentLevel();
bool IsRewardedVideoAdLoaded();
void SetLanguage(const std::string& language);
void TranslateObjectAndChildren(Engine::Node& node);
std::string Translate(const std::string& key);
bool Connected();
void Connect(const std::string& source);
void Disconnect();
void StartGame();
void FinishIntro();
Engine::Node* MainMenuSpiderModel();
void DestroyPooled(Engine::Node& node);
void PlaySound(const std::string& name);
}  // namespace ShellCalls

}  // namespace Wispmarsh
