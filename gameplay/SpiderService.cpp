/*
 * Holds the selected type and handles to its two scene objects in static state, while the
 * registered component supplies the value ranges and the stats model. SetSelectedSpider replaces
 * the objects, and SetSpiderStats turns levels into stats through the ranges. Those stats are a
 * snapshot, so a changed level or tutorial mode shows only after SetSpiderStats runs again. The
 * ability queries instead evaluate their conditions on each call, most of them by comparing the
 * selected type.
 */
#include "gameplay/SpiderService.h"

#include <algorithm>

#include "engine/content/Content.h"
#include "engine/core/Log.h"
#include "engine/core/Lookup.h"
#include "engine/core/Scene.h"
#include "engine/platform/Random.h"
#include "gameplay/DynamicObjectsManager.h"
#include "gameplay/RunMeters.h"
#include "gameplay/SpawnerTarget.h"
#include "shell/GameService.h"
#include "shell/MainMenuSpiderModel.h"
#include "shell/SceneService.h"

namespace Wispmarsh {

namespace {

// Without the service every accessor still returns a usable, empty model; the tag keeps the
// accessors of one type from sharing a fallback.
template <int Tag, class T>
T* OrEmpty(const std::shared_ptr<T>& held) {
    // The shared_ptr passed in is a temporary copy, so the raw pointer stays valid only while the
    // service's own member keeps the model alive.
    if (held) return held.get();
    // One object per tag and type lasts for the whole program, so values written to it, such as
    // stats set without a service, are still there on the next call.
    static T empty;
    return &empty;
}

bool Selected(SpiderType type) {
    return SpiderService::SelectedSpider() == type;
}

}  // namespace

void SpiderService::Awake() {
    _singleton = this;
    // A stats model supplied by the content is kept; otherwise a fresh one is made, so that stats
    // are written to the service's own model and not to the shared fallback.
    if (!spiderStatsModel) spiderStatsModel = std::make_shared<Wispmarsh::SpiderStatsModel>();
}

void SpiderService::OnDestroy() {
    // If another instance has registered since, its pointer must survive the destruction of this
    // one.
    if (_singleton == this) _singleton = nullptr;
}

MinMaxValuesModel* SpiderService::AutoTargetValues() {
    return OrEmpty<1>(_singleton ? _singleton->autoTargetValues : nullptr);
}
MinMaxValuesModel* SpiderService::FlyEnergyBoostValues() {
    return OrEmpty<2>(_singleton ? _singleton->flyEnergyBoostValues : nullptr);
}
MinMaxValuesModel* SpiderService::MaximumEnergyValues() {
    return OrEmpty<3>(_singleton ? _singleton->maximumEnergyValues : nullptr);
}
MinMaxValuesModel* SpiderService::RestorationRateValues() {
    return OrEmpty<4>(_singleton ? _singleton->restorationRateValues : nullptr);
}
MinMaxValuesModel* SpiderService::SwingPowerValues() {
    return OrEmpty<5>(_singleton ? _singleton->swingPowerValues : nullptr);
}
Wispmarsh::SpiderStatsModel* SpiderService::SpiderStatsModel() {
    return OrEmpty<6>(_singleton ? _singleton->spiderStatsModel : nullptr);
}

std::string_view SpiderService::TypeName(SpiderType type) {
    switch (type) {
        case SpiderType::Vanilla:
            return "Vanilla";
        case SpiderType::Friendly:
            return "Friendly";
        case SpiderType::Catchy:
            return "Catchy";
        case SpiderType::Challenge:
            return "Challenge";
        case SpiderType::King:
            return "King";
        case SpiderType::Zombie:
            return "Zombie";
    }
    // Reached when the value matches no case; SetSelectedSpider relies on this name to recognise
    // such values.
    return "Vanilla";
}

Engine::Node* SpiderService::InGameParentNode() {
    if (Engine::Node* cached = _inGameParentNode.Get()) return cached;
    Engine::Node* scene = SceneService::Scene();
    // Only a successful search is cached, so a call made before the node exists does not stop a
    // later one from finding it.
    Engine::Node* found = scene ? Engine::FindNode(*scene, kParentNodeName) : nullptr;
    if (found) _inGameParentNode = found->GetHandle();
    return found;
}

Wispmarsh::MainMenuSpiderModel* SpiderService::MainMenuSpiderModel() {
    return _mainMenuSpiderModel.Get();
}

Engine::Node* SpiderService::CreateUnderParent(const std::string& path) {
    std::shared_ptr<Engine::Node> templ = Engine::Content::LoadPrefab(path);
    if (!templ) return nullptr;  // the loader has logged why
    Engine::Node* instance =
        DynamicObjectsManager::CreateInstance(*templ, glm::vec3(0.0f), glm::quat(1.0f, 0.0f, 0.0f, 0.0f));
    if (!instance) return nullptr;
    if (Engine::Node* parent = InGameParentNode()) {
        instance->SetParent(parent);
    } else if (Engine::Scene* scene = instance->GetScene()) {
        // Never left below the free-standing parent: the run start would destroy it there.
        scene->AddRoot(instance->shared_from_this());
    }
    return instance;
}

void SpiderService::SetSelectedSpider(SpiderType selectedSpider) {
    // The name "Vanilla" paired with a different value means TypeName fell through its switch, so
    // the selection is corrected before it is stored or used in a path.
    if (TypeName(selectedSpider) == "Vanilla" && selectedSpider != SpiderType::Vanilla) {
        Engine::Log::Warning("SpiderService: unknown spider type " +
                             std::to_string(static_cast<int>(selectedSpider)) + ", using Vanilla");
        selectedSpider = SpiderType::Vanilla;
    }
    const std::string name(TypeName(selectedSpider));
    _selectedSpider = selectedSpider;
    InGameParentNode();

    // The previous menu model stays: it removes itself when its exit animation ends.
    _mainMenuSpiderModel = nullptr;
    // The handle is already empty here, so a template that fails to load, or has no
    // MainMenuSpiderModel in it, leaves no current menu model.
    if (Engine::Node* menu = CreateUnderParent("Spiders/MainMenu/MainMenuSpider_" + name))
        if (auto* model = menu->GetComponentInChildren<Wispmarsh::MainMenuSpiderModel>(true))
            _mainMenuSpiderModel = model->GetHandle<Wispmarsh::MainMenuSpiderModel>();

    // Unlike the menu model, the old in-run spider is destroyed at once, before its replacement is
    // built. The handle is then cleared, so it stays empty if the new template cannot be created.
    if (Engine::Node* previous = _spider.Get()) DynamicObjectsManager::DestroyInstance(*previous);
    _spider = nullptr;
    if (Engine::Node* spider = CreateUnderParent("Spiders/InGame/Spider_" + name)) {
        _spider = spider->GetHandle();
        Engine::Node* body = Engine::FindNode(*spider, kPhysicalBodyName, false);
        // Without a physical body node the spider's root node becomes the target.
        SpawnerTarget::Set(body ? body : spider);
    }
}

// Overwrites the existing model in place, so code already holding the SpiderStatsModel pointer
// sees the new values.
void SpiderService::SetSpiderStats() {
    Wispmarsh::SpiderStatsModel& stats = *SpiderStatsModel();
    if (GameService::GameDataModel()->tutorialMode) {
        stats.maximumEnergy = MaximumEnergyValues()->GetValue(0);
        stats.swingPower = SwingPowerValues()->GetValue(0);
        stats.flyEnergyBoost = FlyEnergyBoostValues()->GetValue(0);
        stats.restorationRate = RestorationRateValues()->GetValue(0);
        stats.autoTarget = AutoTargetValues()->GetValue(0);
        return;
    }
    // The player service's levels already include the worn accessory's bonus.
    using P = PlayerDataService;
    stats.maximumEnergy = MaximumEnergyValues()->GetValue(P::GetMaximumEnergyLevel());
    stats.swingPower = SwingPowerValues()->GetValue(P::GetSwingPowerLevel());
    stats.flyEnergyBoost = FlyEnergyBoostValues()->GetValue(P::GetFlyEnergyBoostLevel());
    stats.restorationRate = RestorationRateValues()->GetValue(P::GetRestorationRateLevel());
    stats.autoTarget = AutoTargetValues()->GetValue(P::GetAutoTargetLevel());
}

float SpiderService::GetExtraFlies() {
    return Selected(SpiderType::Friendly) ? GameService::GameConfigModel()->friendlySpiderExtraFlies : 0.0f;
}

bool SpiderService::DoExtraCatch() {
    if (!Selected(SpiderType::Catchy)) return false;
    // Other types have returned by now and use up no random number. With a setting of 0 the
    // comparison cannot succeed, as the draw starts at 0.
    return Engine::Random::Range(0, 99) < GameService::GameConfigModel()->catchySpiderExtraCatchInPerc;
}

float SpiderService::GetExtraRestoration() {
    // The query is called only for the Challenge type and only once one has been set, since
    // calling an empty std::function throws.
    if (!Selected(SpiderType::Challenge) || !_mowerClose || !_mowerClose()) return 0.0f;
    return GameService::GameConfigModel()->challengeSpiderExtraRestoration;
}

bool SpiderService::DoRevive() {
    return Selected(SpiderType::King);
}

float SpiderService::GetSwingDrainDivisor() {
    const int zombie = static_cast<int>(SpiderType::Zombie);
    // The type's value acts as a bit mask on the unlocked set, so the selected type plays no part.
    return (PlayerDataService::Data().Spiders & zombie) != 0 ? kZombieDrainDivisor : 1.0f;
}

int SpiderService::GetSwarmSize(int drawnCount) {
    // Extra flies are added before the scaling, so the quantity multiplies them too. A draw of 3
    // with 2 extra flies and a quantity of 0.5 gives 2.5, which rounds to 2; a draw of 5 gives
    // 3.5, which rounds to 4. A negative result becomes 0.
    const float n =
        (static_cast<float>(drawnCount) + GetExtraFlies()) * GameService::GameConfigModel()->flySpawnQuantity;
    return std::max(RoundHalfToEven(n), 0);
}

// Drops the handles without destroying their nodes, and leaves the registered service and its
// stats untouched. The mower query has to be set again afterwards.
void SpiderService::ResetState() {
    _selectedSpider = SpiderType::Vanilla;
    _inGameParentNode = nullptr;
    _spider = nullptr;
    _mainMenuSpiderModel = nullptr;
    _mowerClose = nullptr;
}

void SpiderService::Describe(Engine::TypeBuilder<SpiderService>& t) {
    t.Field("autoTargetValues", &SpiderService::autoTargetValues)
        .Field("flyEnergyBoostValues", &SpiderService::flyEnergyBoostValues)
        .Field("maximumEnergyValues", &SpiderService::maximumEnergyValues)
        .Field("restorationRateValues", &SpiderService::restorationRateValues)
        .Field("swingPowerValues", &SpiderService::swingPowerValues)
        .Field("spiderStatsModel", &SpiderService::spiderStatsModel);
}

}  // namespace Wispmarsh
