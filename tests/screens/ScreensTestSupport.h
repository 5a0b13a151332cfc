// A booted game for the screens' tests: the real boot scene and game tree from content/, fixed
// 1/60 s frames, a fixed seed, in-memory preferences, the player record in memory (saved into a
// data folder of this process), and small stand-ins for the modules the screens only talk to:
// sounds and opened addresses are recorded, the accessory table is made here, ads and the server
// connection answer as a test sets them.
//
//   BootedScreens fixture: BootToMainMenu(); Press("Play"); RunUntil([] { ... });
#pragma once

#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "engine/animation/Animator.h"
#include "engine/content/Content.h"
#include "engine/core/Lookup.h"
#include "engine/core/Scene.h"
#include "engine/core/Time.h"
#include "engine/platform/Platform.h"
#include "engine/platform/Random.h"
#include "engine/ui/Button.h"
#include "engine/ui/Graphics.h"
#include "engine/ui/Input.h"
#include "gameplay/GameplayRegistration.h"
#include "gameplay/InGameController.h"
#include "gameplay/SpiderService.h"
#include "online/OnlineRegistration.h"
#include "player/FileManager.h"
#include "player/PlayerDataService.h"
#include "player/PlayerRegistration.h"
#include "player/roles/AccessoryCatalog.h"
#include "screens/ScreensRegistration.h"
#include "shell/AsyncActionService.h"
#include "shell/GameEvent.h"
#include "shell/GameService.h"
#include "shell/SceneService.h"
#include "shell/ServiceRegistry.h"
#include "shell/ShellRegistration.h"
#include "shell/roles/Ads.h"
#include "shell/roles/PlayerProgress.h"
#include "shell/roles/ServerConnection.h"
#include "shell/roles/Sounds.h"
#include "shell/roles/Translation.h"
#include "tests/support/LogCatcher.h"
#include "tests/support/SoundLog.h"

namespace ScreensTest {

using AccessoryStatus = Vantorel::Wispmarsh::Common::Enums::AccessoryStatus;

inline constexpr float kFrame = 1.0f / 60.0f;
inline constexpr std::uint64_t kSeed = 424242;

using Record = Wispmarsh::PlayerDataService::PlayerData;
using Wispmarsh::PlayerDataService;

// The shell's view of the record, answered by the record in memory; ready at once.
struct RecordProgress : Wispmarsh::PlayerProgress {
    void Init() override { Wispmarsh::SceneService::SetReady(true); }
    void InitDataForInGameScene() override { PlayerDataService::InitDataForInGameScene(); }
    bool MaximumLevelReached() override { return PlayerDataService::MaximumLevelReached(); }
    bool IsRewardVideoToDisplay() override { return PlayerDataService::IsRewardVideoToDisplay(); }
    void ResetRewardVideoTimer() override { PlayerDataService::ResetRewardVideoTimer(); }
    bool SpiderMenuChecked() override { return PlayerDataService::Data().SpiderMenuChecked; }
    void SetSpiderMenuChecked(bool v) override { PlayerDataService::Data().SpiderMenuChecked = v; }
    void SavePlayerData() override { PlayerDataService::SavePlayerData(); }
    float RecordDistance() override { return static_cast<float>(PlayerDataService::Data().RecordDistance); }
    float PlayerXp() override { return static_cast<float>(PlayerDataService::Data().Xp); }
    int CurrentLevel() override { return PlayerDataService::GetCurrentLevel(); }
};

using WispmarshTest::SoundLog;

struct AdState : Wispmarsh::Ads {
    bool loaded = false;
    bool IsRewardedVideoAdLoaded() override { return loaded; }
};

struct Connection : Wispmarsh::ServerConnection {
    bool connected = false;
    bool connecting = false;
    bool positionStale = true;
    std::vector<std::string> connects;
    int positionRequests = 0;
    bool Connected() override { return connected; }
    bool ConnectionRequest() override { return connecting; }
    void Connect(const std::string& source) override { connects.push_back(source); }
    void SendGetLeaderboardPosition() override { ++positionRequests; }
    bool LeaderboardPositionOlderThan(int seconds) override {
        lastFreshness = seconds;
        return positionStale;
    }
    int lastFreshness = 0;
};

// Accessory names come out as "The <node name>".
struct Texts : Wispmarsh::Translation {
    std::string TranslateAccessory(const std::string& name) override { return "The " + name; }
};

// Entry 0 is "none"; entry i has the bonuses given, all 0 unless a test sets them.
struct TestAccessories : Wispmarsh::AccessoryCatalog {
    std::vector<std::shared_ptr<Engine::Node>> nodes;
    std::vector<Wispmarsh::AccessorieMasterData*> entries{nullptr};
    explicit TestAccessories(int count = 6) {
        for (int i = 1; i < count; ++i) {
            nodes.push_back(Engine::Node::Create("Accessory" + std::to_string(i)));
            auto* entry = nodes.back()->AddComponent<Wispmarsh::AccessorieMasterData>();
            entry->attributeBonus = {1, 0, 0, 0, 0};
            entry->picture = "Accessories/" + std::to_string(i);
            entries.push_back(entry);
        }
    }
    std::vector<const Wispmarsh::AccessorieMasterData*> AccessoryTable() override {
        return {entries.begin(), entries.end()};
    }
};

// Addresses handed to the browser.
struct UrlLog : Engine::UrlOpener {
    std::vector<std::string>* opened;
    explicit UrlLog(std::vector<std::string>* o) : opened(o) {}
    bool Open(std::string_view url) override {
        opened->emplace_back(url);
        return true;
    }
};

class BootedScreens : public ::testing::Test {
protected:
    void SetUp() override {
        Engine::Content::SetRoot(Engine::Content::DefaultRoot());
        Engine::Platform::InstallPreferences(std::make_unique<Engine::MemoryPreferenceStore>());
        Engine::Platform::InstallLocale(
            std::make_unique<Engine::FixedLocale>(Engine::LocaleInfo{"English", "en-US"}));
        Engine::Platform::InstallUrlOpener(std::make_unique<UrlLog>(&urls));
        std::string folder = (std::filesystem::temp_directory_path() / "wispmarsh-screens-XXXXXX").string();
        ASSERT_TRUE(mkdtemp(folder.data()));
        _dataFolder = folder;
        Engine::Platform::SetDataFolder(_dataFolder);
        Engine::Time::Reset();
        Engine::Time::SetTimeScale(1);
        Engine::Random::Seed(kSeed);
        Engine::Platform::Lifecycle().ClearQuitRequest();
        Wispmarsh::SceneService::ResetStatics();
        Wispmarsh::SpiderService::ResetState();
        Wispmarsh::GameEvent::ClearAll();
        Wispmarsh::AsyncActionService::ClearQueue();
        PlayerDataService::ResetState();
        PlayerDataService::InitPlayerData();
        Data().TutorialCompleted = true;
        Data().IntroPlayed = true;
        Data().Accessories.assign(accessories.entries.size(), AccessoryStatus::NotAvailable);
        Data().Accessories[0] = AccessoryStatus::Checked;
        _scene = std::make_unique<Engine::Scene>();
        Engine::Scene::SetCurrent(_scene.get());
    }
    void TearDown() override {
        HoldBack(false);
        _scene.reset();
        Engine::Scene::SetCurrent(nullptr);
        Wispmarsh::SceneService::ResetStatics();
        Wispmarsh::SpiderService::ResetState();
        Wispmarsh::GameEvent::ClearAll();
        PlayerDataService::ResetState();
        Engine::Platform::InstallPreferences(nullptr);
        Engine::Platform::InstallLocale(nullptr);
        Engine::Platform::InstallUrlOpener(nullptr);
        Engine::Platform::Lifecycle().ClearQuitRequest();
        Engine::Platform::SetDataFolder({});
        std::error_code ec;
        std::filesystem::remove_all(_dataFolder, ec);
        Engine::Time::Reset();
    }

    // The shipped boot scene, run until the loading screen has gone and the menu's entry and the
    // camera's first appearance are over.
    void BootToMainMenu() {
        ASSERT_TRUE(Engine::Content::LoadScene(*_scene, "Scenes/Boot"));
        Engine::Node* services = _scene->FindRoot("Services");
        ASSERT_TRUE(services);
        services->GetComponent<Wispmarsh::SceneService>()->loadingDelay = 0;
        ASSERT_TRUE(RunUntil([] {
            return Wispmarsh::SceneService::Loading() && !Wispmarsh::SceneService::Loading()->IsShown();
        }));
        Frame(90);
    }

    void Frame(int n = 1) {
        for (int i = 0; i < n; ++i) _scene->RunFrame(kFrame);
    }
    template <class F>
    bool RunUntil(F cond, int limit = 3000) {
        for (int i = 0; i < limit; ++i) {
            if (cond()) return true;
            Frame();
        }
        return cond();
    }
    // Holds the back key down until it is let go (the key stays held across frames).
    static void HoldBack(bool held) { Engine::Input::InjectKey(Engine::Key::Escape, held); }

    // The first node of that name below the game's screens (hidden ones included).
    static Engine::Node* Find(std::string_view name, Engine::Node* below = nullptr) {
        Engine::Node* root = below ? below : Wispmarsh::SceneService::UI();
        return root ? Engine::FindNode(*root, name, false) : nullptr;
    }
    // Presses the button of that name below a screen the way a click does (its content binding).
    static void Press(std::string_view name, Engine::Node* below = nullptr) {
        Engine::Node* node = Find(name, below);
        ASSERT_TRUE(node) << name;
        auto* button = node->GetComponent<Engine::Button>();
        ASSERT_TRUE(button) << name;
        button->Press();
    }
    static std::string TextOf(std::string_view name, Engine::Node* below = nullptr) {
        Engine::Node* node = Find(name, below);
        auto* text = node ? node->GetComponent<Engine::Text>() : nullptr;
        return text ? text->text : "<missing " + std::string(name) + ">";
    }
    static bool Shown(std::string_view name, Engine::Node* below = nullptr) {
        Engine::Node* node = Find(name, below);
        return node && node->IsShownInHierarchy();
    }
    static int UIAnimation(Engine::Node* screen) {
        return screen->GetComponent<Engine::Animator>()->GetInteger("UIAnimation");
    }
    static int CameraAnimation() {
        return Wispmarsh::SceneService::MainMenuCameraAnimator()->GetInteger("MenuAnimation");
    }
    static Wispmarsh::InGameController* Controller() {
        return dynamic_cast<Wispmarsh::InGameController*>(Wispmarsh::SceneService::InGameController());
    }
    static Wispmarsh::GameDataModel& Run() { return *Wispmarsh::GameService::GameDataModel(); }
    static Record& Data() { return PlayerDataService::Data(); }
    // The record as the last save wrote it.
    static Record Saved() { return Wispmarsh::FileManager::LoadObjectFromFile<Record>("player.gd"); }
    static bool SavedOnce() {
        std::error_code ec;
        return std::filesystem::exists(Wispmarsh::FileManager::PathOf("player.gd"), ec);
    }

    Engine::Scene& GetScene() { return *_scene; }

    // The modules register before the stand-ins below are put in place, since their own answers
    // would replace the stand-ins.
    struct ModuleTypes {
        ModuleTypes() {
            Wispmarsh::RegisterShellTypes();
            Wispmarsh::RegisterPlayerTypes();
            Wispmarsh::RegisterGameplayTypes();
            Wispmarsh::RegisterScreensTypes();
            Wispmarsh::RegisterOnlineScreenTypes();
        }
    } moduleTypes;
    RecordProgress progress;
    SoundLog sounds;
    AdState ads;
    Connection connection;
    Texts texts;
    TestAccessories accessories;
    std::vector<std::string> urls;
    TestSupport::LogCatcher logs;

private:
    Wispmarsh::Services::Scoped<Wispmarsh::PlayerProgress> _progress{progress};
    Wispmarsh::Services::Scoped<Wispmarsh::Sounds> _sounds{sounds};
    Wispmarsh::Services::Scoped<Wispmarsh::Ads> _ads{ads};
    Wispmarsh::Services::Scoped<Wispmarsh::ServerConnection> _connection{connection};
    Wispmarsh::Services::Scoped<Wispmarsh::Translation> _texts{texts};
    Wispmarsh::Services::Scoped<Wispmarsh::AccessoryCatalog> _accessories{accessories};
    std::unique_ptr<Engine::Scene> _scene;
    std::filesystem::path _dataFolder;
};

}  // namespace ScreensTest
