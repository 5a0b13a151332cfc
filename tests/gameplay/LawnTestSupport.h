// A headless world for the lawn, pool and spider-stat tests: the real content folder, the types
// of the shell, physics, scene and gameplay modules, a GameService with its run record, the two
// tagged parents the pools use, and a fixed random seed.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "engine/content/Content.h"
#include "engine/core/Scene.h"
#include "engine/core/Time.h"
#include "engine/physics/PhysicsTypes.h"
#include "engine/platform/Random.h"
#include "engine/scene/SceneTypes.h"
#include "gameplay/DynamicObjectsManager.h"
#include "gameplay/GameplayRegistration.h"
#include "gameplay/SpawnerTarget.h"
#include "gameplay/SpiderService.h"
#include "shell/GameService.h"
#include "shell/ShellRegistration.h"
#include "tests/support/LogCatcher.h"

namespace LawnTest {

inline constexpr std::uint64_t kSeed = 20240611;

class LawnFixture : public ::testing::Test {
protected:
    void SetUp() override {
        Wispmarsh::RegisterShellTypes();
        Engine::RegisterPhysicsTypes();
        Engine::RegisterSceneTypes();
        Wispmarsh::RegisterGameplayTypes();
        Engine::Content::SetRoot(Engine::Content::DefaultRoot());
        Engine::Time::Reset();
        Engine::Random::Seed(kSeed);
        Engine::Scene::SetCurrent(&scene);
        Engine::Node& services = scene.CreateRoot("Services");
        gameService = services.AddComponent<Wispmarsh::GameService>();
        instances = &scene.CreateRoot("InstantiatedGameObjects");
        instances->SetTag("InstantiatedGameObjects");
        pools = &scene.CreateRoot("InstantiatedPoolGameObjects");
        pools->SetTag("InstantiatedPoolGameObjects");
        world = &scene.CreateRoot("World");
    }
    void TearDown() override {
        scene.Clear();
        Engine::Scene::SetCurrent(nullptr);
        Wispmarsh::SpawnerTarget::Set(nullptr);
        Wispmarsh::SpiderService::ResetState();
        Engine::Time::Reset();
    }

    Wispmarsh::GameDataModel& Data() { return *Wispmarsh::GameService::GameDataModel(); }

    // A component configured before it joins the world (its Awake sees the settings).
    template <class T, class Setup>
    T& Add(Engine::Node& node, Setup&& setup) {
        auto c = std::make_shared<T>();
        setup(*c);
        node.AddComponent(c);
        return *c;
    }
    Wispmarsh::DynamicObjectsManager& Pool(const std::string& templ, int size,
                                           Wispmarsh::ReleaseType type = Wispmarsh::ReleaseType::Deactivate) {
        Engine::Node& holder = *world->CreateChild("Pool " + templ);
        return Add<Wispmarsh::DynamicObjectsManager>(holder, [&](Wispmarsh::DynamicObjectsManager& p) {
            p.pooledObject = templ;
            p.maxPoolSize = size;
            p.releaseType = type;
        });
    }
    // The node the spawners follow.
    Engine::Node& Target(float x, float y = 10) {
        if (!_target) _target = world->CreateChild("SpiderPhysicalBody").get();
        _target->SetWorldPosition({x, y, 0});
        Wispmarsh::SpawnerTarget::Set(_target);
        return *_target;
    }
    void Frames(int n, float dt = 1.0f / 60.0f) {
        for (int i = 0; i < n; ++i) scene.RunFrame(dt);
    }

    Engine::Scene scene;
    Wispmarsh::GameService* gameService = nullptr;
    Engine::Node* instances = nullptr;
    Engine::Node* pools = nullptr;
    Engine::Node* world = nullptr;

private:
    Engine::Node* _target = nullptr;
};

}  // namespace LawnTest
