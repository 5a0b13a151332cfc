// Stand-ins for the roles other modules provide to the shell and the player record, for tests.
// Each hook left empty behaves as the role's fallback; FakeShellRoles registers one of each for
// its lifetime and puts back what was registered before.
//
//   FakeShellRoles roles;
//   roles.progress.playerXp = [] { return 150.0f; };
#pragma once

#include <functional>
#include <string>

#include "shell/ServiceRegistry.h"
#include "shell/roles/Ads.h"
#include "shell/roles/MainMenu.h"
#include "shell/roles/PlayerProgress.h"
#include "shell/roles/Pooling.h"
#include "shell/roles/RunControl.h"
#include "shell/roles/ServerConnection.h"
#include "shell/roles/Sounds.h"
#include "shell/roles/Translation.h"

namespace Fakes {

// Calls the hook if set, otherwise the role's own fallback.
#define WISPMARSH_FAKE_CALL(hook, fallback, ...) return hook ? hook(__VA_ARGS__) : fallback(__VA_ARGS__)

// Each override looks at its hook on every call, so a test may set, replace or clear one midway;
// assigning nullptr brings the fallback back. The hooks know nothing of each other: with playerXp
// returning 150 and currentLevel empty, CurrentLevel still answers from the base class.
struct FakeProgress : Wispmarsh::PlayerProgress {
    using Base = Wispmarsh::PlayerProgress;
    // A hook runs instead of the base method, not in addition to it. Locals captured by reference
    // must outlive the last call made through the role.
    std::function<void()> init, initDataForInGameScene, resetRewardVideoTimer, savePlayerData;
    std::function<bool()> maximumLevelReached, isRewardVideoToDisplay, spiderMenuChecked;
    // Setting this does not change what SpiderMenuChecked returns. A test that needs the value to
    // read back lets both hooks share one variable.
    std::function<void(bool)> setSpiderMenuChecked;
    std::function<float()> recordDistance, playerXp;
    std::function<int()> currentLevel;

    // The qualified Base:: name calls the base method directly; a virtual call here would land in
    // this override again and never end. The macro's return is valid in a void method because both
    // branches are void.
    void Init() override { WISPMARSH_FAKE_CALL(init, Base::Init); }
    void InitDataForInGameScene() override {
        WISPMARSH_FAKE_CALL(initDataForInGameScene, Base::InitDataForInGameScene);
    }
    bool MaximumLevelReached() override {
        WISPMARSH_FAKE_CALL(maximumLevelReached, Base::MaximumLevelReached);
    }
    bool IsRewardVideoToDisplay() override {
        WISPMARSH_FAKE_CALL(isRewardVideoToDisplay, Base::IsRewardVideoToDisplay);
    }
    void ResetRewardVideoTimer() override {
        WISPMARSH_FAKE_CALL(resetRewardVideoTimer, Base::ResetRewardVideoTimer);
    }
    bool SpiderMenuChecked() override { WISPMARSH_FAKE_CALL(spiderMenuChecked, Base::SpiderMenuChecked); }
    void SetSpiderMenuChecked(bool v) override {
        WISPMARSH_FAKE_CALL(setSpiderMenuChecked, Base::SetSpiderMenuChecked, v);
    }
    void SavePlayerData() override { WISPMARSH_FAKE_CALL(savePlayerData, Base::SavePlayerData); }
    float RecordDistance() override { WISPMARSH_FAKE_CALL(recordDistance, Base::RecordDistance); }
    float PlayerXp() override { WISPMARSH_FAKE_CALL(playerXp, Base::PlayerXp); }
    int CurrentLevel() override { WISPMARSH_FAKE_CALL(currentLevel, Base::CurrentLevel); }
};

struct FakeTranslation : Wispmarsh::Translation {
    using Base = Wispmarsh::Translation;
    std::function<void(const std::string&)> setLanguage;
    // The node comes by reference, so the hook works on the caller's own node and can change it.
    std::function<void(Engine::Node&)> translateObjectAndChildren;
    std::function<std::string(const std::string&)> translate;

    void SetLanguage(const std::string& l) override {
        WISPMARSH_FAKE_CALL(setLanguage, Base::SetLanguage, l);
    }
    void TranslateObjectAndChildren(Engine::Node& n) override {
        WISPMARSH_FAKE_CALL(translateObjectAndChildren, Base::TranslateObjectAndChildren, n);
    }
    // With the hook set, its result is the whole answer: a key it does not know must be handled
    // inside the hook, as there is no second try in the base class.
    std::string Translate(const std::string& k) override {
        WISPMARSH_FAKE_CALL(translate, Base::Translate, k);
    }
};

// Connect and Disconnect keep no state here. To play a connection that comes up, let the connect
// hook set a flag that the connected hook returns.
struct FakeConnection : Wispmarsh::ServerConnection {
    using Base = Wispmarsh::ServerConnection;
    std::function<bool()> connected;
    std::function<void(const std::string&)> connect;
    std::function<void()> disconnect;

    bool Connected() override { WISPMARSH_FAKE_CALL(connected, Base::Connected); }
    void Connect(const std::string& s) override { WISPMARSH_FAKE_CALL(connect, Base::Connect, s); }
    void Disconnect() override { WISPMARSH_FAKE_CALL(disconnect, Base::Disconnect); }
};

struct FakeRun : Wispmarsh::RunControl {
    std::function<void()> startGame;
    void StartGame() override { WISPMARSH_FAKE_CALL(startGame, Wispmarsh::RunControl::StartGame); }
};

struct FakeMainMenu : Wispmarsh::MainMenu {
    using Base = Wispmarsh::MainMenu;
    std::function<void()> finishIntro;
    // The pointer is passed on as it is and the fake does not own the node, so the test keeps it
    // alive while callers may use it.
    std::function<Engine::Node*()> mainMenuSpiderModel;
    void FinishIntro() override { WISPMARSH_FAKE_CALL(finishIntro, Base::FinishIntro); }
    Engine::Node* MainMenuSpiderModel() override {
        WISPMARSH_FAKE_CALL(mainMenuSpiderModel, Base::MainMenuSpiderModel);
    }
};

struct FakePooling : Wispmarsh::Pooling {
    std::function<void(Engine::Node&)> destroyPooled;
    // A set hook replaces the role's handling of the node completely; if the test needs the node
    // gone, the hook has to see to it.
    void DestroyPooled(Engine::Node& n) override {
        WISPMARSH_FAKE_CALL(destroyPooled, Wispmarsh::Pooling::DestroyPooled, n);
    }
};

// Covers PlaySound alone. Object sounds and music go to the base class unseen; SoundLog records
// those too.
struct FakeSounds : Wispmarsh::Sounds {
    std::function<void(const std::string&)> playSound;
    void PlaySound(const std::string& s) override {
        WISPMARSH_FAKE_CALL(playSound, Wispmarsh::Sounds::PlaySound, s);
    }
};

struct FakeAds : Wispmarsh::Ads {
    std::function<bool()> isRewardedVideoAdLoaded;
    bool IsRewardedVideoAdLoaded() override {
        WISPMARSH_FAKE_CALL(isRewardedVideoAdLoaded, Wispmarsh::Ads::IsRewardedVideoAdLoaded);
    }
};

#undef WISPMARSH_FAKE_CALL

// One fake of every shell role, registered while this object lives.
struct FakeShellRoles {
    // The fakes are declared before the registrations because members are built in order and
    // destroyed in reverse: each fake exists before it is registered and outlives its
    // registration.
    FakeProgress progress;
    FakeTranslation translation;
    FakeConnection connection;
    FakeRun run;
    FakeMainMenu mainMenu;
    FakePooling pooling;
    FakeSounds sounds;
    FakeAds ads;

private:
    // Registered by reference, so hooks set later on the public member above take effect at once.
    Wispmarsh::Services::Scoped<Wispmarsh::PlayerProgress> _progress{progress};
    Wispmarsh::Services::Scoped<Wispmarsh::Translation> _translation{translation};
    Wispmarsh::Services::Scoped<Wispmarsh::ServerConnection> _connection{connection};
    Wispmarsh::Services::Scoped<Wispmarsh::RunControl> _run{run};
    Wispmarsh::Services::Scoped<Wispmarsh::MainMenu> _mainMenu{mainMenu};
    Wispmarsh::Services::Scoped<Wispmarsh::Pooling> _pooling{pooling};
    Wispmarsh::Services::Scoped<Wispmarsh::Sounds> _sounds{sounds};
    Wispmarsh::Services::Scoped<Wispmarsh::Ads> _ads{ads};
};

}  // namespace Fakes
