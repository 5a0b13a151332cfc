// A booted game for the shell tests: the real boot scene and game tree from content/, run frame
// by frame with fixed 1/60 s frames, in-memory preferences and a fixed locale.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "ShellTestSupport.h"
#include "engine/content/Content.h"
#include "engine/core/Lookup.h"
#include "engine/core/Scene.h"
#include "engine/core/Time.h"
#include "engine/platform/Platform.h"
#include "gameplay/GameplayRegistration.h"
#include "online/OnlineRegistration.h"
#include "player/PlayerRegistration.h"
#include "screens/ScreensRegistration.h"
#include "shell/AsyncActionService.h"
#include "shell/GameEvent.h"
#include "shell/SceneService.h"
#include "shell/ShellRegistration.h"
#include "tests/support/FakeRoles.h"

namespace ShellTest {

inline constexpr float kFrame = 1.0f / 60.0f;

// Records the shown/hidden steps of the nodes it is put on, in the order they ran.
inline std::vector<std::string>& StepJournal() {
    static std::vector<std::string> j;
    return j;
}
class StepRecorder : public Engine::Behaviour<StepRecorder> {
public:
    void OnShown() override { StepJournal().push_back("show " + GetNode().Name() + Where()); }
    void OnHidden() override { StepJournal().push_back("hide " + GetNode().Name() + Where()); }

private:
    std::string Where() const {
        // The two "MainMenu" and two "InGame" nodes are told apart by their parent.
        auto* p = GetNode().Parent();
        return p && (GetNode().Name() == "MainMenu" || GetNode().Name() == "InGame") ? "@" + p->Name() : "";
    }
};

class BootedGame : public ::testing::Test {
protected:
    void SetUp() override {
        Wispmarsh::RegisterShellTypes();
        // The boot scene holds the player record's services; the game tree the run's objects and
        // the screens.
        Wispmarsh::RegisterPlayerTypes();
        Wispmarsh::RegisterGameplayTypes();
        Wispmarsh::RegisterScreensTypes();
        Wispmarsh::RegisterOnlineScreenTypes();
        Engine::Content::SetRoot(Engine::Content::DefaultRoot());
        Engine::Platform::InstallPreferences(std::make_unique<Engine::MemoryPreferenceStore>());
        Engine::Platform::InstallLocale(
            std::make_unique<Engine::FixedLocale>(Engine::LocaleInfo{"English", "en-US"}));
        Engine::Time::Reset();
        Wispmarsh::SceneService::ResetStatics();
        Wispmarsh::GameEvent::ClearAll();
        Wispmarsh::AsyncActionService::ClearQueue();
        roles = std::make_unique<Fakes::FakeShellRoles>();
        // A player record that is there at once (tests of the waiting replace it).
        roles->progress.init = [] { Wispmarsh::SceneService::SetReady(true); };
        StepJournal().clear();
        _scene = std::make_unique<Engine::Scene>();
        Engine::Scene::SetCurrent(_scene.get());
    }
    void TearDown() override {
        _scene.reset();
        Engine::Scene::SetCurrent(nullptr);
        Wispmarsh::SceneService::ResetStatics();
        Wispmarsh::GameEvent::ClearAll();
        roles.reset();
        Engine::Platform::InstallPreferences(nullptr);
        Engine::Platform::InstallLocale(nullptr);
    }

    // The boot scene as shipped, or with the game tree as a root of its own.
    void Boot(bool gameInBootScene = false) {
        ASSERT_TRUE(Engine::Content::LoadScene(*_scene, "Scenes/Boot"));
        if (gameInBootScene) {
            auto game = Engine::Content::LoadPrefab("Scenes/Game");
            ASSERT_TRUE(game);
            auto copy = game->Clone();
            copy->SetShown(false);
            _scene->AddRoot(copy);
        }
    }
    void Frame(int n = 1) {
        for (int i = 0; i < n; ++i) _scene->RunFrame(kFrame);
    }
    // Runs frames until the condition holds; false after `limit` frames.
    template <class F>
    bool RunUntil(F cond, int limit = 2000) {
        for (int i = 0; i < limit; ++i) {
            if (cond()) return true;
            Frame();
        }
        return cond();
    }
    // Boots with the shipped content and runs until the loading screen is gone.
    void BootToMainMenu() {
        Boot();
        ASSERT_TRUE(RunUntil([] {
            return Wispmarsh::SceneService::Loading() && !Wispmarsh::SceneService::Loading()->IsShown();
        }));
        Frame(30);  // entry clips run out
    }

    Engine::Scene& GetScene() { return *_scene; }
    Engine::Node* Service() { return _scene->FindRoot("Services"); }

    // The other modules' answers to the shell, replaced per test.
    std::unique_ptr<Fakes::FakeShellRoles> roles;

private:
    std::unique_ptr<Engine::Scene> _scene;
};

}  // namespace ShellTest
