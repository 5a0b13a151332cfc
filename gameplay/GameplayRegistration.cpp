/*
 * Makes the gameplay types known to the engine by name and plugs gameplay code into three roles
 * that other modules call. RegisterGameplayTypes first enters the engine's own types and the
 * gameplay types in the TypeRegistry, then hands one adapter per role to Services. The adapters
 * hold no state: a call to a role goes straight on to the pool manager, the spider service or the
 * run controller.
 */
#include "gameplay/GameplayRegistration.h"

#include "engine/audio/AudioSource.h"
#include "engine/core/TypeRegistry.h"
#include "engine/physics/PhysicsTypes.h"
#include "engine/platform/VideoPlayer.h"
#include "engine/scene/SceneTypes.h"
#include "gameplay/BGTileSpawnerRoutine.h"
#include "gameplay/DynamicObjectsManager.h"
#include "gameplay/FlySpawnerRoutine.h"
#include "gameplay/GrasSpawnerRoutine.h"
#include "gameplay/GrassLayerSpawnerRoutine.h"
#include "gameplay/InGameController.h"
#include "gameplay/InGameScreenUtil.h"
#include "gameplay/LevelValueAttributeUtil.h"
#include "gameplay/MouseClickTriggering.h"
#include "gameplay/Mower.h"
#include "gameplay/MowerTriggerCollider.h"
#include "gameplay/SpawnerRoutine.h"
#include "gameplay/Spider.h"
#include "gameplay/SpiderFurAnimationUtil.h"
#include "gameplay/SpiderService.h"
#include "gameplay/SpiderTriggerCollider.h"
#include "gameplay/SwipeUtil.h"
#include "gameplay/TouchControlUtil.h"
#include "gameplay/TutorialCircleUtil.h"
#include "gameplay/TutorialColliderUtil.h"
#include "gameplay/TutorialHandAnimationUtil.h"
#include "gameplay/TutorialObject.h"
#include "gameplay/ValueAttributeUtil.h"
#include "gameplay/ValueLevelAttributeUtil.h"
#include "player/roles/SpiderSelection.h"
#include "shell/SceneService.h"
#include "shell/ServiceRegistry.h"
#include "shell/roles/Pooling.h"
#include "shell/roles/RunControl.h"

namespace Wispmarsh {

namespace {

// The shell's way of giving a node back: to its pool if one owns it, else destroyed.
class PoolingByDynamicObjects final : public Pooling {
public:
    // Release is static and gets only the node, so the caller needs to know neither the pool nor
    // whether there is one.
    void DestroyPooled(Engine::Node& node) override { DynamicObjectsManager::Release(node); }
};

// The player module hands the record's selected spider over to the spider service.
class SpiderSelectionByService final : public SpiderSelection {
public:
    // This also goes through a static method, so the adapter keeps no pointer to a SpiderService
    // component that could become stale.
    void SetSelectedSpider(SpiderType type) override { SpiderService::SetSelectedSpider(type); }
};

// The shell starts a run through the run controller of the game tree.
class RunControlByController final : public RunControl {
public:
    void StartGame() override {
        // The controller is looked up on each call instead of being stored, so the one current at
        // that moment is used. The cast gives nullptr both when there is no controller and when
        // the object is of another type. The fallback names RunControl explicitly to reach the
        // base version; a plain StartGame() would call this override again without end.
        if (auto* controller = dynamic_cast<InGameController*>(SceneService::InGameController()))
            controller->StartGame();
        else
            RunControl::StartGame();
    }
};

}  // namespace

// A second call would reuse the three static adapters below but repeat the registrations.
void RegisterGameplayTypes() {
    // The run's content is made of physics bodies, drawn scene components and sound sources too.
    Engine::RegisterPhysicsTypes();
    Engine::RegisterSceneTypes();
    Engine::RegisterAudioTypes();
    // The numbers are literals and not taken from the enumerators, so renumbering ReleaseType
    // needs the same change here. The names are plain strings as well, and a lookup has to use
    // exactly this spelling.
    Engine::TypeRegistry::RegisterEnum<ReleaseType>("ReleaseType", {{"Deactivate", 0}, {"Reposititon", 1}});
    // In these calls the type and its name are given separately. Renaming a class therefore leaves
    // its registered name unchanged until the string is edited too.
    Engine::TypeRegistry::RegisterComponent<DynamicObjectsManager>("DynamicObjectsManager");
    Engine::TypeRegistry::RegisterComponent<ValueAttributeUtil>("ValueAttributeUtil");
    Engine::TypeRegistry::RegisterComponent<ValueLevelAttributeUtil>("ValueLevelAttributeUtil");
    Engine::TypeRegistry::RegisterComponent<LevelValueAttributeUtil>("LevelValueAttributeUtil");
    Engine::TypeRegistry::RegisterComponent<GrasSpawnerRoutine>("GrasSpawnerRoutine");
    Engine::TypeRegistry::RegisterComponent<GrassLayerSpawnerRoutine>("GrassLayerSpawnerRoutine");
    Engine::TypeRegistry::RegisterComponent<SpawnerRoutine>("SpawnerRoutine");
    Engine::TypeRegistry::RegisterComponent<BGTileSpawnerRoutine>("BGTileSpawnerRoutine");
    Engine::TypeRegistry::RegisterComponent<SpiderService>("SpiderService");
    Engine::TypeRegistry::RegisterComponent<Spider>("Spider");
    Engine::TypeRegistry::RegisterComponent<SpiderFurAnimationUtil>("SpiderFurAnimationUtil");
    Engine::TypeRegistry::RegisterComponent<SpiderTriggerCollider>("SpiderTriggerCollider");
    Engine::TypeRegistry::RegisterComponent<MouseClickTriggering>("MouseClickTriggering");
    Engine::TypeRegistry::RegisterComponent<FlySpawnerRoutine>("FlySpawnerRoutine");
    Engine::TypeRegistry::RegisterComponent<Mower>("Mower");
    Engine::TypeRegistry::RegisterComponent<MowerTriggerCollider>("MowerTriggerCollider");
    Engine::TypeRegistry::RegisterComponent<TouchControlUtil>("TouchControlUtil");
    Engine::TypeRegistry::RegisterComponent<SwipeUtil>("SwipeUtil");

    Engine::RegisterVideoTypes();
    // As with ReleaseType, names and numbers are paired by hand: xHigher is 0 and yLower is 1.
    Engine::TypeRegistry::RegisterEnum<TutorialPositionCheck>("TutorialPositionCheck",
                                                              {{"xHigher", 0}, {"yLower", 1}});
    // This one is entered as a record, unlike the component types around it.
    Engine::TypeRegistry::RegisterRecord<TutorialObject>("TutorialObject");
    Engine::TypeRegistry::RegisterComponent<InGameController>("InGameController");
    Engine::TypeRegistry::RegisterComponent<InGameScreenUtil>("InGameScreenUtil");
    Engine::TypeRegistry::RegisterComponent<TutorialColliderUtil>("TutorialColliderUtil");
    Engine::TypeRegistry::RegisterComponent<TutorialHandAnimationUtil>("TutorialHandAnimationUtil");
    Engine::TypeRegistry::RegisterComponent<TutorialCircleUtil>("TutorialCircleUtil");

    // Function-local statics are built on the first call and live until the program ends, so the
    // adapters given to Services outlast this function. As ordinary locals they would be destroyed
    // on return. The type argument is the role, not the adapter, so callers ask for Pooling and
    // never need the class hidden in this file.
    static PoolingByDynamicObjects pooling;
    Services::Register<Pooling>(pooling);
    static SpiderSelectionByService spiderSelection;
    Services::Register<SpiderSelection>(spiderSelection);
    static RunControlByController runControl;
    Services::Register<RunControl>(runControl);
}

}  // namespace Wispmarsh
