// A headless run world for the web, spider, fly and mower tests: the real spider, aiming volume,
// fly and mower content on the real Bullet world, stepped with fixed 1/60 s frames and a fixed
// seed. Stems are the lawn's own stem prefab, placed where a test wants them.
//
//   SwingWorld w;                      // as a fixture base
//   StartRun({30, 20, 0});             // what the run start does to the spider and the web
//   Stem({40, 28, 0});
//   Press({40, 28, 0});
//   Frames(30);
#pragma once

#include <gtest/gtest.h>

#include <bit>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "engine/content/Content.h"
#include "engine/core/Lookup.h"
#include "engine/core/Scene.h"
#include "engine/core/Time.h"
#include "engine/physics/Collider.h"
#include "engine/platform/Random.h"
#include "engine/ui/Graphics.h"
#include "gameplay/DynamicObjectsManager.h"
#include "gameplay/FlySpawnerRoutine.h"
#include "gameplay/GameplayRegistration.h"
#include "gameplay/MouseClickTriggering.h"
#include "gameplay/Mower.h"
#include "gameplay/SpawnerTarget.h"
#include "gameplay/Spider.h"
#include "gameplay/SpiderService.h"
#include "online/OnlineRegistration.h"
#include "player/PlayerDataService.h"
#include "screens/ScreensRegistration.h"
#include "shell/GameService.h"
#include "shell/SceneService.h"
#include "shell/ServiceRegistry.h"
#include "shell/ShellRegistration.h"
#include "shell/roles/Sounds.h"
#include "tests/support/SoundLog.h"

namespace SwingTest {

inline constexpr float kFrame = 1.0f / 60.0f;
inline constexpr std::uint64_t kSeed = 20240611;

using WispmarshTest::SoundLog;

class SwingWorld : public ::testing::Test {
protected:
    void SetUp() override {
        Wispmarsh::RegisterShellTypes();
        Wispmarsh::RegisterGameplayTypes();
        Wispmarsh::RegisterScreensTypes();  // the game tree holds the screens
        Wispmarsh::RegisterOnlineScreenTypes();
        Engine::Content::SetRoot(Engine::Content::DefaultRoot());
        Engine::Content::SetExtraRoots(Engine::Content::DefaultExtraRoots());  // the generated sounds
        Engine::Time::Reset();
        Engine::Time::SetTimeScale(1);
        Engine::Random::Seed(kSeed);
        Wispmarsh::SceneService::ResetStatics();
        Wispmarsh::SpiderService::ResetState();
        Wispmarsh::PlayerDataService::InitPlayerData();
        _scene = std::make_unique<Engine::Scene>();
        Engine::Scene::SetCurrent(_scene.get());

        Engine::Node& services = _scene->CreateRoot("Services");
        auto* game = services.AddComponent<Wispmarsh::GameService>();
        config = Engine::Content::LoadAsset<Wispmarsh::GameConfigModel>("Config/GameConfig");
        ASSERT_TRUE(config);
        // A copy, so a test may change a value without touching the cached asset.
        game->gameConfigModel = std::make_shared<Wispmarsh::GameConfigModel>(*config);
        config = game->gameConfigModel;
        game->gameDataModel = std::make_shared<Wispmarsh::GameDataModel>();
        auto* spiders = services.AddComponent<Wispmarsh::SpiderService>();
        spiders->autoTargetValues = Asset("Config/AutoTarget");
        spiders->flyEnergyBoostValues = Asset("Config/FlyEnergyBoost");
        spiders->maximumEnergyValues = Asset("Config/MaximumEnergy");
        spiders->restorationRateValues = Asset("Config/RestorationRate");
        spiders->swingPowerValues = Asset("Config/SwingPower");
        spiders->spiderStatsModel = std::make_shared<Wispmarsh::SpiderStatsModel>();

        // The part of the game tree the run's objects live in.
        Engine::Node& gameRoot = _scene->CreateRoot("Game");
        Wispmarsh::SceneService::SetGame(&gameRoot);
        Engine::Node& sceneNode = *gameRoot.CreateChild("Scene");
        sceneNode.CreateChild("Global_GameObjects");
        Engine::Node& inGame = *sceneNode.CreateChild("InGame");
        Engine::Node& ui = *gameRoot.CreateChild("UI");
        flash = ui.CreateChild("SwingEnergyLabelFlash")->AddComponent<Engine::Image>();
        flash->color = {1, 1, 1, 0};
        Engine::Node& spawners = *gameRoot.CreateChild("Spawners");
        auto tree = Engine::Content::LoadPrefab("Scenes/Game");
        ASSERT_TRUE(tree);
        Engine::Node* aim = tree->FindPath("Scene/InGame/Spider");
        Engine::Node* mowerNode = tree->FindPath("Scene/InGame/Mower");
        ASSERT_TRUE(aim && mowerNode);
        web = Engine::FindComponent<Wispmarsh::MouseClickTriggering>(_scene->Instantiate(*aim, &inGame));
        mower = Engine::FindComponent<Wispmarsh::Mower>(_scene->Instantiate(*mowerNode, &inGame));
        ASSERT_TRUE(web && mower);
        mower->SetPosition({-1000, 4, 0});  // out of the way unless a test brings it

        if (shippedLawn) {
            // The game's own spawners: stems, ground, flies and their pools.
            auto lawn = Engine::Content::LoadPrefab("Prefabs/Spawners");
            ASSERT_TRUE(lawn);
            Engine::Node& shipped = _scene->Instantiate(*lawn, &spawners);
            Engine::Node* flies = Engine::FindNode(shipped, "FlySpawner");
            ASSERT_TRUE(flies);
            flyPool = flies->GetComponent<Wispmarsh::DynamicObjectsManager>();
            flySpawner = flies->GetComponent<Wispmarsh::FlySpawnerRoutine>();
            ASSERT_TRUE(flyPool && flySpawner);
            return;
        }
        spawners.CreateChild("InstantiatedGameObjects")
            ->SetTag(std::string(Wispmarsh::DynamicObjectsManager::kInstancesTag));
        spawners.CreateChild("InstantiatedPoolGameObjects")
            ->SetTag(std::string(Wispmarsh::DynamicObjectsManager::kPoolsTag));
        // Set up before it joins the scene: a pool makes its copies when it wakes.
        auto flies = Engine::Node::Create("FlySpawner");
        flyPool = flies->AddComponent<Wispmarsh::DynamicObjectsManager>();
        flyPool->pooledObject = "Prefabs/Fly";
        flyPool->maxPoolSize = 8;
        flySpawner = flies->AddComponent<Wispmarsh::FlySpawnerRoutine>();
        flySpawner->flyTemplate = "Prefabs/Fly";
        spawners.AddChild(std::move(flies));
    }

    void TearDown() override {
        _scene.reset();
        Engine::Scene::SetCurrent(nullptr);
        Wispmarsh::SceneService::ResetStatics();
        Wispmarsh::SpiderService::ResetState();
    }

    static std::shared_ptr<Wispmarsh::MinMaxValuesModel> Asset(const std::string& path) {
        return Engine::Content::LoadAsset<Wispmarsh::MinMaxValuesModel>(path);
    }

    // What the run start does to the spider and the web, with the spider simulated at once.
    void StartRun(const glm::vec3& spawn, Wispmarsh::SpiderType type = Wispmarsh::SpiderType::Vanilla) {
        Wispmarsh::PlayerDataService::Data().SelectedSpider = type;
        Wispmarsh::SpiderService::SetSelectedSpider(type);
        spider = Wispmarsh::Spider::Current();
        ASSERT_TRUE(spider);
        Wispmarsh::SpiderService::SetSpiderStats();
        web->SetRadius(Stats().autoTarget);
        web->RemoveObjects();
        web->ResetMouseClickColliderPosition();
        spider->SetPosition(spawn);
        spider->SetRotation(glm::quat(1, 0, 0, 0));
        spider->ResetWebEndPositionToWebStartPosition();
        spider->InitializeMaximumSwingEnergy();
        spider->SetRemainingSwingEnergy(Stats().maximumEnergy);
        spider->ResetKinematic();
        Run().playMode = true;
    }

    static Wispmarsh::SpiderStatsModel& Stats() { return *Wispmarsh::SpiderService::SpiderStatsModel(); }
    static Wispmarsh::GameDataModel& Run() { return *Wispmarsh::GameService::GameDataModel(); }

    // A stem of the lawn with its anchor at `tip`.
    Engine::Node& Stem(const glm::vec3& tip) {
        auto templ = Engine::Content::LoadPrefab("Prefabs/Lawn/GrassStem");
        EXPECT_TRUE(templ);
        Engine::Node& stem = _scene->Instantiate(*templ);
        stem.SetWorldPosition(tip);
        return stem;
    }
    static Engine::Collider* AnchorOf(Engine::Node& stem) {
        Engine::Node* anchor = Engine::FindNode(stem, "Anchor", false);
        return anchor ? anchor->GetComponent<Engine::Collider>() : nullptr;
    }

    Engine::Node& Fly(const glm::vec3& at) {
        Engine::Node* fly = flyPool->GetFormPool();
        EXPECT_TRUE(fly);
        fly->SetWorldPosition(at);
        return *fly;
    }

    void Press(const glm::vec3& point) { web->PressAt({point.x, point.y, web->GetNode().WorldPosition().z}); }

    void Frames(int n) {
        for (int i = 0; i < n; ++i) _scene->RunFrame(kFrame);
    }
    // Frames until the condition holds (true) or the limit passes (false).
    template <class F>
    bool FramesUntil(F&& condition, int limit = 600) {
        for (int i = 0; i < limit; ++i) {
            if (condition()) return true;
            _scene->RunFrame(kFrame);
        }
        return condition();
    }

    Engine::Scene& GetScene() { return *_scene; }

    // Set by a fixture's constructor: the shipped spawners instead of a bare fly pool.
    bool shippedLawn = false;
    std::shared_ptr<Wispmarsh::GameConfigModel> config;
    Wispmarsh::MouseClickTriggering* web = nullptr;
    Wispmarsh::Mower* mower = nullptr;
    Wispmarsh::Spider* spider = nullptr;
    Wispmarsh::DynamicObjectsManager* flyPool = nullptr;
    Wispmarsh::FlySpawnerRoutine* flySpawner = nullptr;
    Engine::Image* flash = nullptr;
    SoundLog sounds;

private:
    Wispmarsh::Services::Scoped<Wispmarsh::Sounds> _sounds{sounds};
    std::unique_ptr<Engine::Scene> _scene;
};

// The exact bits of a position, so two runs can be compared to the last bit.
inline std::vector<std::uint32_t> Bits(const glm::vec3& p) {
    return {std::bit_cast<std::uint32_t>(p.x), std::bit_cast<std::uint32_t>(p.y),
            std::bit_cast<std::uint32_t>(p.z)};
}

}  // namespace SwingTest
