/*
 * Lets the shell call into other modules whether or not they are present. Shell() holds one table
 * of std::function entries for the whole program, and each ShellCalls function tests its entry,
 * forwards to it if it is set and otherwise supplies a default. The entry is looked up on each
 * call, so one installed or replaced later takes effect from the next call. The test must stay in
 * front of the call, because invoking an empty std::function throws std::bad_function_call.
 */
#include "shell/ShellServices.h"

#include "engine/core/Log.h"
#include "engine/core/Scene.h"
#include "shell/GameService.h"
#include "shell/SceneService.h"

namespace Wispmarsh {

ShellServices& Shell() {
    // Built on first use, so a module can install its entries from a static initialiser without
    // depending on the order in which source files are initialised.
    static ShellServices services;
    return services;
}

namespace ShellCalls {

void PlayerDataInit() {
    if (Shell().playerDataInit) return Shell().playerDataInit();
    Engine::Log::Warning("No player record service installed: starting without a player record");
    // With no record to load, nothing on this path would set Ready later, so the default has to
    // set it here.
    SceneService::SetReady(true);
}

void InitDataForInGameScene() {
    if (Shell().initDataForInGameScene) Shell().initDataForInGameScene();
}

bool MaximumLevelReached() {
    return Shell().maximumLevelReached ? Shell().maximumLevelReached() : false;
}
bool IsRewardVideoToDisplay() {
    return Shell().isRewardVideoToDisplay ? Shell().isRewardVideoToDisplay() : false;
}

void ResetRewardVideoTimer() {
    if (Shell().resetRewardVideoTimer) Shell().resetRewardVideoTimer();
}

bool SpiderMenuChecked() {
    return Shell().spiderMenuChecked ? Shell().spiderMenuChecked() : false;
}

void SetSpiderMenuChecked(bool value) {
    if (Shell().setSpiderMenuChecked) Shell().setSpiderMenuChecked(value);
}

void SavePlayerData() {
    if (Shell().savePlayerData) Shell().savePlayerData();
}

float RecordDistance() {
    return Shell().recordDistance ? Shell().recordDistance() : 0.0f;
}
float PlayerXp() {
    return Shell().playerXp ? Shell().playerXp() : 0.0f;
}

int CurrentLevel() {
    if (Shell().currentLevel) return Shell().currentLevel();
    // The level is derived from the XP, which goes through its own default: with neither entry
    // installed this looks up the index for 0 XP.
    return GameService::LevelXp()->GetIndex(PlayerXp());
}

bool IsRewardedVideoAdLoaded() {
    return Shell().isRewardedVideoAdLoaded ? Shell().isRewardedVideoAdLoaded() : false;
}

void SetLanguage(const std::string& language) {
    if (Shell().setLanguage) return Shell().setLanguage(language);
    Engine::Log::Info("Language: " + language + " (no translation installed)");
}

void TranslateObjectAndChildren(Engine::Node& node) {
    if (Shell().translateObjectAndChildren) Shell().translateObjectAndChildren(node);
}

std::string Translate(const std::string& key) {
    if (Shell().translate) return Shell().translate(key);
    // Removes one leading '#' only: "#Level" becomes "Level", "##A" becomes "#A", and "Level" or
    // an empty key comes back unchanged.
    return !key.empty() && key[0] == '#' ? key.substr(1) : key;
}

bool Connected() {
    return Shell().connected ? Shell().connected() : false;
}

void Connect(const std::string& source) {
    if (Shell().connect) Shell().connect(source);
}

void Disconnect() {
    if (Shell().disconnect) Shell().disconnect();
}

void StartGame() {
    if (Shell().startGame) return Shell().startGame();
    Engine::Log::Info("StartGame: no run controller installed");
}

void FinishIntro() {
    if (Shell().finishIntro) return Shell().finishIntro();
    Engine::Log::Info("FinishIntro: no main menu installed");
}

Engine::Node* MainMenuSpiderModel() {
    return Shell().mainMenuSpiderModel ? Shell().mainMenuSpiderModel() : nullptr;
}

void DestroyPooled(Engine::Node& node) {
    if (Shell().destroyPooled) return Shell().destroyPooled(node);
    // A node that belongs to no scene is left as it is.
    if (Engine::Scene* scene = node.GetScene()) scene->Destroy(node);
}

void PlaySound(const std::string& name) {
    if (Shell().playSound) Shell().playSound(name);
}

}  // namespace ShellCalls
}  // namespace Wispmarsh
