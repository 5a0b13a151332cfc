// A booted game for the run controller's tests: the real boot scene and game tree from content/
// (spider, web, mower, lawn, flies on the real Bullet world), fixed 1/60 s frames, a fixed seed,
// in-memory preferences, a player record in memory, and small stand-ins for the modules a run
// only talks to (sounds are recorded, the accessory table is made here, ads are counted).
//
//   BootedRun fixture: BootToMainMenu(); StartRun(); RunUntil([&] { return Run().playMode; });
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "engine/content/Content.h"
#include "engine/core/Lookup.h"
#include "engine/core/Scene.h"
#include "engine/core/Time.h"
#include "engine/platform/Platform.h"
#include "engine/platform/Random.h"
#include "engine/scene/Camera.h"
#include "engine/ui/Graphics.h"
#include "gameplay/GameplayRegistration.h"
#include "gameplay/InGameController.h"
#include "gameplay/MilestoneRewards.h"
#include "gameplay/MouseClickTriggering.h"
#include "gameplay/Spider.h"
#include "gameplay/SpiderService.h"
#include "online/OnlineRegistration.h"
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
#include "shell/roles/Sounds.h"
#include "shell/roles/Translation.h"
#include "tests/support/SoundLog.h"

namespace RunTest {

inline constexpr float kFrame = 1.0f / 60.0f;
inline constexpr std::uint64_t kSeed = 20240611;

// The record is in memory and ready at once; the game world gets the record's spider.
struct ReadyRecord : Wispmarsh::PlayerProgress {
    void Init() override { Wispmarsh::SceneService::SetReady(true); }
    void InitDataForInGameScene() override { Wispmarsh::PlayerDataService::InitDataForInGameScene(); }
};

using WispmarshTest::SoundLog;

struct AdLog : Wispmarsh::Ads {
    int loads = 0;
    void LoadRewardedVideoAd() override { ++loads; }
};

// Texts as the English table writes the ones a run composes.
struct RunTexts : Wispmarsh::Translation {
    std::string Translate(const std::string& key) override {
        if (key == "#YouPassedInches") return "You passed {0} inches!";
        return Wispmarsh::Translation::Translate(key);
    }
    std::string TranslateAccessory(const std::string& name) override { return "The " + name; }
};

// 30 accessories: bonus sums cycle 1, 2, 3; entry 0 is "none".
struct TestAccessories : Wispmarsh::AccessoryCatalog {
    std::vector<std::shared_ptr<Engine::Node>> nodes;
    std::vector<const Wispmarsh::AccessorieMasterData*> table{nullptr};
    TestAccessories() {
        for (int i = 1; i < 30; ++i) {
            nodes.push_back(Engine::Node::Create("Accessory" + std::to_string(i)));
            auto* entry = nodes.back()->AddComponent<Wispmarsh::AccessorieMasterData>();
            entry->attributeBonus = {1, (i % 3) > 0 ? 1 : 0, (i % 3) > 1 ? 1 : 0, 0, 0};
            entry->picture = "Accessories/" + std::to_string(i);
            table.push_back(entry);
        }
    }
    std::vector<const Wispmarsh::AccessorieMasterData*> AccessoryTable() override { return table; }
};

class BootedRun : public ::testing::Test {
protected:
    void SetUp() override {
        Wispmarsh::RegisterShellTypes();
        Wispmarsh::RegisterPlayerTypes();  // the boot scene holds the player record's services
        Wispmarsh::RegisterGameplayTypes();
        Wispmarsh::RegisterScreensTypes();  // the game tree holds the screens
        Wispmarsh::RegisterOnlineScreenTypes();
        _standIns = std::make_unique<StandIns>(*this);
        Engine::Content::SetRoot(Engine::Content::DefaultRoot());
        Engine::Platform::InstallPreferences(std::make_unique<Engine::MemoryPreferenceStore>());
        Engine::Time::Reset();
        Engine::Time::SetTimeScale(1);
        Engine::Random::Seed(kSeed);
        Wispmarsh::SceneService::ResetStatics();
        Wispmarsh::SpiderService::ResetState();
        Wispmarsh::GameEvent::ClearAll();
        Wispmarsh::AsyncActionService::ClearQueue();
        Wispmarsh::PlayerDataService::ResetState();
        Wispmarsh::PlayerDataService::InitPlayerData();
        Record().TutorialCompleted = true;
        Record().Accessories.assign(30, Wispmarsh::AccessoryStatus::NotAvailable);
        Wispmarsh::GameEvent::Subscribe(Wispmarsh::GameEventType::EndScreen,
                                        Wispmarsh::GameEventDelegate::FromCallable(
                                            [this] {
                                                ++endScreens;
                                                endScreenAt = Engine::Time::GameTime();
                                            },
                                            "BootedRun"));
        _scene = std::make_unique<Engine::Scene>();
        Engine::Scene::SetCurrent(_scene.get());
    }
    void TearDown() override {
        _scene.reset();
        Engine::Scene::SetCurrent(nullptr);
        Wispmarsh::SceneService::ResetStatics();
        Wispmarsh::SpiderService::ResetState();
        Wispmarsh::GameEvent::ClearAll();
        Wispmarsh::PlayerDataService::ResetState();
        Engine::Platform::InstallPreferences(nullptr);
        Engine::Time::Reset();
        _standIns.reset();
    }

    void BootToMainMenu() {
        ASSERT_TRUE(Engine::Content::LoadScene(*_scene, "Scenes/Boot"));
        Engine::Node* services = _scene->FindRoot("Services");
        ASSERT_TRUE(services);
        services->GetComponent<Wispmarsh::SceneService>()->loadingDelay = 0;
        ASSERT_TRUE(RunUntil([] {
            return Wispmarsh::SceneService::Loading() && !Wispmarsh::SceneService::Loading()->IsShown();
        }));
        ASSERT_TRUE(Controller());
        ASSERT_TRUE(Wispmarsh::Spider::Current());
    }
    // The play button: the shell switches to the in-run scene and starts the run.
    void StartRun() { Wispmarsh::SceneService::CallInGameAndStart(); }
    // Starts a run and waits for it to go live.
    void StartLiveRun() {
        StartRun();
        ASSERT_TRUE(RunUntil([this] { return Run().playMode; }, 30));
        Frame(15);  // past the checks' start delay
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

    static Wispmarsh::InGameController* Controller() {
        return dynamic_cast<Wispmarsh::InGameController*>(Wispmarsh::SceneService::InGameController());
    }
    static Wispmarsh::Spider& TheSpider() { return *Wispmarsh::Spider::Current(); }
    static Wispmarsh::MouseClickTriggering& Web() { return *Wispmarsh::MouseClickTriggering::GetInstance(); }
    static Wispmarsh::GameDataModel& Run() { return *Wispmarsh::GameService::GameDataModel(); }
    static Wispmarsh::PlayerDataService::PlayerData& Record() { return Wispmarsh::PlayerDataService::Data(); }
    static std::string Label(std::string_view name) {
        Engine::Node* node = Engine::FindNode(*Wispmarsh::SceneService::UI(), name);
        auto* text = node ? node->GetComponent<Engine::Text>() : nullptr;
        return text ? text->text : "<missing " + std::string(name) + ">";
    }
    // Where the run camera shows a world point, in screen pixels.
    static glm::vec2 ScreenPointOf(const glm::vec3& world) {
        return glm::vec2(Controller()->MainCamera()->WorldToScreenPoint(world));
    }
    // Moves the spider's body (a teleport that keeps its velocity).
    static void PutSpiderAt(const glm::vec3& p) { TheSpider().SetPosition(p); }

    Engine::Scene& GetScene() { return *_scene; }

    int endScreens = 0;
    double endScreenAt = -1;
    ReadyRecord record;
    SoundLog sounds;
    AdLog ads;
    RunTexts texts;
    TestAccessories accessories;

private:
    // Put in place after the modules registered their own answers, which they would replace.
    struct StandIns {
        explicit StandIns(BootedRun& t)
            : record(t.record), sounds(t.sounds), ads(t.ads), texts(t.texts), accessories(t.accessories) {}
        Wispmarsh::Services::Scoped<Wispmarsh::PlayerProgress> record;
        Wispmarsh::Services::Scoped<Wispmarsh::Sounds> sounds;
        Wispmarsh::Services::Scoped<Wispmarsh::Ads> ads;
        Wispmarsh::Services::Scoped<Wispmarsh::Translation> texts;
        Wispmarsh::Services::Scoped<Wispmarsh::AccessoryCatalog> accessories;
    };
    std::unique_ptr<StandIns> _standIns;
    std::unique_ptr<Engine::Scene> _scene;
};

}  // namespace RunTest
