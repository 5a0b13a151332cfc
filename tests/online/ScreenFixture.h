// The online screens from their real layouts, without the rest of the game: a canvas root in a
// scene of the test's own, the English texts, an in-memory preference store, the player record in
// a private data folder, and the addresses handed to the browser recorded.
//
//   class MyScreen : public OnlineTest::ScreenFixture { ... };
//   Engine::Node* screen = AddScreen("UI/Settings");
//   screen->SetShown(true); Frames();
#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "engine/content/Content.h"
#include "engine/core/Lookup.h"
#include "engine/core/Scene.h"
#include "engine/core/Time.h"
#include "engine/platform/DeviceLocale.h"
#include "engine/platform/Platform.h"
#include "engine/ui/Canvas.h"
#include "engine/ui/Graphics.h"
#include "localisation/LocalisationRegistration.h"
#include "localisation/TranslationService.h"
#include "online/LeaderboardStamps.h"
#include "online/OnlineRegistration.h"
#include "online/SelectorPopupController.h"
#include "player/KeyStore.h"
#include "player/PlayerDataService.h"
#include "player/PlayerRegistration.h"
#include "shell/ShellRegistration.h"
#include "tests/support/LogCatcher.h"

namespace OnlineTest {

// Gives each test of an online screen its own small world and takes it apart afterwards. SetUp
// first swaps the platform's folders and services, then registers component types and resets the
// static game services, and last builds a scene with one canvas. AddScreen hangs cloned layouts
// below that canvas, Frames lets them run, and ShownBelow and TextOf read the result by node name.
// Addresses that a screen opens go through UrlLog into the fixture's own list, and each one is
// answered as a success. TearDown undoes all this, the scene before the services.
class UrlLog final : public Engine::UrlOpener {
public:
    explicit UrlLog(std::vector<std::string>& opened) : _opened(opened) {}
    bool Open(std::string_view url) override {
        _opened.emplace_back(url);
        return true;
    }

private:
    // Refers to the fixture's list, so a test can read it while the platform owns this object; the
    // list must live until the opener is uninstalled.
    std::vector<std::string>& _opened;
};

class ScreenFixture : public ::testing::Test {
protected:
    void SetUp() override {
        // The process id keeps test programs that run side by side apart, and the test name
        // separates tests within one process.
        home = std::filesystem::temp_directory_path() /
               ("wispmarsh-online-screen-" + std::to_string(getpid()) + "-" +
                ::testing::UnitTest::GetInstance()->current_test_info()->name());
        Engine::Platform::SetDataFolder(home / "data");
        Engine::Platform::SetConfigFolder(home / "config");
        Engine::Platform::InstallPreferences(std::make_unique<Engine::MemoryPreferenceStore>());
        Engine::Platform::InstallLocale(
            std::make_unique<Engine::FixedLocale>(Engine::LocaleInfo{"English", "en-US"}));
        Engine::Platform::InstallUrlOpener(std::make_unique<UrlLog>(opened));
        Wispmarsh::KeyStore::Install(std::make_unique<Wispmarsh::DesktopKeyStore>(home / "keys"));
        // Registered before any layout is loaded, because tests expect to find controllers such as
        // SettingsController on the cloned nodes.
        Wispmarsh::RegisterShellTypes();
        Wispmarsh::RegisterPlayerTypes();
        Wispmarsh::RegisterLocalisationTypes();
        Wispmarsh::RegisterOnlineTypes();
        Engine::Content::SetRoot(Engine::Content::DefaultRoot());
        Wispmarsh::TranslationService::SetLanguage("English");
        // The record is static and shared by all tests of a process, so leftovers go before it is
        // set up afresh.
        Wispmarsh::PlayerDataService::ResetState();
        Wispmarsh::PlayerDataService::InitPlayerData();
        Wispmarsh::LeaderboardStamps::Reset();
        Engine::Time::Reset();

        scene = std::make_unique<Engine::Scene>();
        Engine::Scene::SetCurrent(scene.get());
        auto ui = Engine::Node::Create("UI");
        ui->AddComponent<Engine::Canvas>();
        auto* scaler = ui->AddComponent<Engine::CanvasScaler>();
        scaler->uiScaleMode = Engine::ScaleMode::ScaleWithScreenSize;
        scaler->referenceResolution = {1080, 1920};
        canvas = &scene->AddRoot(ui);
    }
    void TearDown() override {
        // The open popup is found through a static Current(), so one left open by a test is closed
        // while its scene still exists.
        Wispmarsh::SelectorPopupController::Close();
        // Every node pointer a test holds, canvas included, dangles from here on; a derived
        // TearDown must finish with them before calling this one.
        scene.reset();
        Engine::Scene::SetCurrent(nullptr);
        Wispmarsh::LeaderboardStamps::Reset();
        Wispmarsh::PlayerDataService::ResetState();
        Wispmarsh::TranslationService::Reset();
        Wispmarsh::KeyStore::Install(nullptr);
        Engine::Platform::InstallUrlOpener(nullptr);
        Engine::Platform::InstallLocale(nullptr);
        Engine::Platform::InstallPreferences(nullptr);
        Engine::Platform::SetDataFolder({});
        Engine::Platform::SetConfigFolder({});
        // Comes last, after the stores that use the folder are uninstalled. This overload throws
        // on a file system error, but a missing folder is no error.
        std::filesystem::remove_all(home);
    }

    // A hidden copy of the screen's layout on the canvas.
    Engine::Node* AddScreen(const std::string& prefab) {
        auto templ = Engine::Content::LoadPrefab(prefab);
        if (!templ) return nullptr;
        auto copy = templ->Clone();
        // Hidden before it joins the canvas, so the screen first appears when the test shows it.
        copy->SetShown(false);
        return &canvas->AddChild(copy);
    }
    // The default of two frames advances the scene by 1/30 s; zero or less runs none.
    void Frames(int n = 2) {
        for (int i = 0; i < n; ++i) scene->RunFrame(1.0f / 60.0f);
    }
    // False for a missing node as well as for one hidden by itself or by a parent, so EXPECT_FALSE
    // alone does not prove that the name exists.
    static bool ShownBelow(Engine::Node& root, const char* name) {
        Engine::Node* node = Engine::FindNode(root, name);
        return node && node->IsShownInHierarchy();
    }
    static std::string TextOf(Engine::Node& root, const char* name) {
        Engine::Node* node = Engine::FindNode(root, name);
        auto* text = node ? node->GetComponent<Engine::Text>() : nullptr;
        return text ? text->text : "<none>";
    }

    std::filesystem::path home;
    std::unique_ptr<Engine::Scene> scene;
    Engine::Node* canvas = nullptr;
    std::vector<std::string> opened;
    TestSupport::LogCatcher log{true};
};

}  // namespace OnlineTest
