// The booted game as the program runs it, for the autoplay tests: every module's types (the
// program's own registration list), the boot scene from content/ with the audio service beside it,
// the engine's own frame loop (headless, fixed 1/60 s frames), in-memory preferences and a player
// folder of the test's own.
//
//   BootedGame fixture: Boot(); Play(pilot);   // frames until the pilot is done
#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <memory>
#include <string>

#include "audio/AudioRegistration.h"
#include "engine/app/Application.h"
#include "engine/content/Content.h"
#include "engine/core/Time.h"
#include "engine/platform/Platform.h"
#include "engine/platform/PreferenceStore.h"
#include "engine/platform/Random.h"
#include "game/Registration.h"
#include "gameplay/SpiderService.h"
#include "gameplay/autoplay/RunPilot.h"
#include "player/CloudSaveService.h"
#include "player/PlayerDataService.h"
#include "shell/AsyncActionService.h"
#include "shell/GameEvent.h"
#include "shell/SceneService.h"

namespace AutoplayTest {

inline constexpr std::uint64_t kBootSeed = 20240611;
// A run longer than this (in frames) is taken as a hang.
inline constexpr int kFrameLimit = 60 * 60 * 40;

class BootedGame : public ::testing::Test {
protected:
    void SetUp() override {
        Wispmarsh::RegisterTypes();
        ResetStatics();
        _home = std::filesystem::temp_directory_path() /
                ("wispmarsh-autoplay-test-" + std::to_string(::getpid()) + "-" + std::to_string(++_boots));
        std::filesystem::create_directories(_home);
        Engine::Platform::SetDataFolder(_home);
        Engine::Platform::SetConfigFolder(_home);
        Engine::Platform::InstallPreferences(std::make_unique<Engine::MemoryPreferenceStore>());
        Engine::Random::Seed(kBootSeed);
        Engine::AppOptions options;
        options.headless = true;
        options.fast = true;
        options.quiet = true;
        options.content = Engine::Content::DefaultRoot().string();
        app = std::make_unique<Engine::Application>(options);
    }
    void TearDown() override {
        app.reset();
        ResetStatics();
        Engine::Platform::InstallPreferences(nullptr);
        Engine::Platform::SetDataFolder({});
        Engine::Platform::SetConfigFolder({});
        std::error_code ec;
        std::filesystem::remove_all(_home, ec);
    }

    // What the program does before its loop: the audio service, then the boot scene.
    void Boot() {
        Engine::Content::SetExtraRoots(Engine::Content::DefaultExtraRoots());
        ASSERT_TRUE(Wispmarsh::AddAudioService(app->GetScene()));
        ASSERT_TRUE(Engine::Content::LoadScene(app->GetScene(), "Scenes/Boot"));
    }
    // Frames (each followed by the pilot's look at it) until the pilot is done; false on a hang.
    bool Play(Wispmarsh::RunPilot& pilot, int limit = kFrameLimit) {
        for (int i = 0; i < limit && !pilot.Done(); ++i) {
            app->Frame();
            pilot.AfterFrame();
        }
        return pilot.Done();
    }
    // A fresh program: the same as quitting and starting it again.
    void Restart() {
        TearDown();
        SetUp();
        Boot();
    }

    std::unique_ptr<Engine::Application> app;

private:
    static void ResetStatics() {
        Engine::Time::Reset();
        Engine::Time::SetTimeScale(1);
        Wispmarsh::SceneService::ResetStatics();
        Wispmarsh::SpiderService::ResetState();
        Wispmarsh::GameEvent::ClearAll();
        Wispmarsh::AsyncActionService::ClearQueue();
        Wispmarsh::PlayerDataService::ResetState();
        Wispmarsh::CloudSaveService::ResetState();
    }

    std::filesystem::path _home;
    static inline int _boots = 0;
};

}  // namespace AutoplayTest
