// SpiderService: the selected spider type, its two scene objects (the menu model and the in-run
// spider), the run's five stats from the upgrade levels plus the worn accessory, and the abilities
// that make the six types play differently.
//
//   SpiderService::SetSelectedSpider(SpiderType::Catchy);  // builds both objects for the type
//   SpiderService::SetSpiderStats();                        // run start
//   float power = SpiderService::SpiderStatsModel()->swingPower;
//   if (SpiderService::DoExtraCatch()) ...
//
// The templates are "Spiders/MainMenu/MainMenuSpider_<type>" and "Spiders/InGame/Spider_<type>";
// both objects go below the node "Global_GameObjects" of the game scene. A new in-run spider
// becomes the spawners' target (its "SpiderPhysicalBody"). One service component lives in the
// boot scene; without it the accessors return empty models and the selection still works.
#pragma once

#include <functional>
#include <memory>
#include <string_view>

#include "engine/core/Component.h"
#include "engine/core/Handle.h"
#include "engine/core/Node.h"
#include "engine/core/TypeRegistry.h"
#include "player/PlayerDataService.h"
#include "shell/Models.h"

namespace Wispmarsh {

class MainMenuSpiderModel;

class SpiderService : public Engine::Behaviour<SpiderService> {
public:
    // Settings: the value range of each upgrade element (assets under Config/).
    std::shared_ptr<MinMaxValuesModel> autoTargetValues;
    std::shared_ptr<MinMaxValuesModel> flyEnergyBoostValues;
    std::shared_ptr<MinMaxValuesModel> maximumEnergyValues;
    std::shared_ptr<MinMaxValuesModel> restorationRateValues;
    std::shared_ptr<MinMaxValuesModel> swingPowerValues;
    // The stats of the current run.
    std::shared_ptr<Wispmarsh::SpiderStatsModel> spiderStatsModel;

    static constexpr std::string_view kParentNodeName = "Global_GameObjects";
    static constexpr std::string_view kPhysicalBodyName = "SpiderPhysicalBody";
    // The swing drain is divided by this while Zombie is among the unlocked spiders.
    static constexpr float kZombieDrainDivisor = 1.1f;

    static MinMaxValuesModel* AutoTargetValues();
    static MinMaxValuesModel* FlyEnergyBoostValues();
    static MinMaxValuesModel* MaximumEnergyValues();
    static MinMaxValuesModel* RestorationRateValues();
    static MinMaxValuesModel* SwingPowerValues();
    static Wispmarsh::SpiderStatsModel* SpiderStatsModel();
    static SpiderService* Instance() { return _singleton; }

    static void SetSelectedSpider(SpiderType selectedSpider);
    static SpiderType SelectedSpider() { return _selectedSpider; }
    // The run's stats: level 0 everywhere in the tutorial, else each upgrade level plus the worn
    // accessory's bonus for that element.
    static void SetSpiderStats();

    // Friendly: extra flies added to every swarm.
    static float GetExtraFlies();
    // Catchy: whether a shot at a fly also catches the nearest other one (one draw per call).
    static bool DoExtraCatch();
    // Challenge: extra restoration while the mower is close.
    static float GetExtraRestoration();
    // King: survives the first fall of a run.
    static bool DoRevive();
    // Zombie, for every type once unlocked: the divisor of the swing drain (1 while locked).
    static float GetSwingDrainDivisor();
    // A fly swarm's size: (drawn count + extra flies) x flySpawnQuantity, to the nearest integer
    // with halves to even.
    static int GetSwarmSize(int drawnCount);

    // How the Challenge spider learns that the mower is close (the run controller sets it).
    static void SetMowerCloseQuery(std::function<bool()> query) { _mowerClose = std::move(query); }

    // The current objects (nullptr when none or destroyed).
    static Engine::Node* SpiderObject() { return _spider.Get(); }
    static Wispmarsh::MainMenuSpiderModel* MainMenuSpiderModel();
    static Engine::Node* InGameParentNode();

    // The type's name in the template paths ("Vanilla" for a value that is no single type).
    static std::string_view TypeName(SpiderType type);

    void Awake() override;
    void OnDestroy() override;
    static void Describe(Engine::TypeBuilder<SpiderService>& t);

    // Forgets the selection and the objects (tests).
    static void ResetState();

private:
    static Engine::Node* CreateUnderParent(const std::string& path);

    static inline SpiderService* _singleton = nullptr;
    static inline SpiderType _selectedSpider = static_cast<SpiderType>(0);
    static inline Engine::Handle<Engine::Node> _inGameParentNode;
    static inline Engine::Handle<Engine::Node> _spider;
    static inline Engine::Handle<Wispmarsh::MainMenuSpiderModel> _mainMenuSpiderModel;
    static inline std::function<bool()> _mowerClose;
};

}  // namespace Wispmarsh
