/*
 * Looks accessories up by number and dresses the menu spider and the in-run spider with the chosen
 * one. A change first strips both attach nodes, then resolves the number, clones the entry's model
 * onto whichever spiders exist and copies the entry's render layer to the run spider's head and
 * fur. Entry goes through the registered catalog, while Accessories reads the component's own
 * node, reached through _singleton between Awake and OnDestroy.
 */
#include "screens/AccessoriesService.h"

#include "engine/content/Content.h"
#include "engine/core/Log.h"
#include "engine/core/Scene.h"
#include "engine/scene/Halo.h"
#include "engine/scene/MeshRenderer.h"
#include "engine/scene/ParticleEmitter.h"
#include "engine/scene/RibbonRenderer.h"
#include "engine/scene/SpriteRenderer.h"
#include "gameplay/Spider.h"
#include "gameplay/SpiderService.h"
#include "player/roles/AccessoryCatalog.h"
#include "shell/Format.h"
#include "shell/MainMenuSpiderModel.h"
#include "shell/ServiceRegistry.h"
#include "shell/roles/Translation.h"

namespace Wispmarsh {

namespace {

// Translation keys of the five attributes, by bonus index.
constexpr const char* kAttributeKeys[AccessorieMasterData::kAttributeCount] = {
    "#MaxEnergy", "#SwingPower", "#FlyEnergyBoost", "#RestorationRate", "#AutoTarget"};

template <class T>
void SetLayerOf(Engine::Node& node, int layer) {
    for (T* drawn : node.GetComponents<T>()) drawn->layer = layer;
}

// Leaves layer untouched when the component is missing, so calls for several types can be chained
// on one variable.
template <class T>
bool LayerFrom(const Engine::Node& node, int& layer) {
    if (const T* drawn = node.GetComponent<T>()) {
        layer = drawn->layer;
        return true;
    }
    return false;
}

// The worn model's child, if any, that is not already on its way out (a second change in the
// same frame must not leave two models on the spider).
void TakeOff(Engine::Node& attachNode) {
    Engine::Scene* scene = attachNode.GetScene();
    for (const auto& child : attachNode.Children()) {
        if (child->IsDestroyPending()) continue;
        // Without a scene there is nothing to destroy the child through, so it is hidden and stays
        // attached.
        if (scene) {
            scene->Destroy(*child);
        } else {
            child->SetShown(false);
        }
    }
}

}  // namespace

std::vector<const AccessorieMasterData*> AccessoriesService::Accessories() {
    std::vector<const AccessorieMasterData*> table;
    Engine::Node* parent = _singleton ? _singleton->accessories.Get() : nullptr;
    if (!parent) return table;
    table.reserve(parent->ChildCount());
    // A child without the component still adds its null, because skipping it would shift the
    // number of each later accessory.
    for (const auto& entry : parent->Children()) table.push_back(entry->GetComponent<AccessorieMasterData>());
    return table;
}

std::vector<const AccessorieMasterData*> AccessoriesService::Table() {
    return Services::Get<AccessoryCatalog>().AccessoryTable();
}

const AccessorieMasterData* AccessoriesService::Entry(int index) {
    const auto table = Table();
    // The sign is tested before the cast: -1 as size_t would be a huge number. The table is a
    // local copy, but the returned pointer refers to the component, so it outlives the vector.
    return index >= 0 && static_cast<std::size_t>(index) < table.size()
               ? table[static_cast<std::size_t>(index)]
               : nullptr;
}

void AccessoriesService::Wear(Engine::Node* attachNode, const std::string& model) {
    if (!attachNode || model.empty()) return;
    std::shared_ptr<Engine::Node> templ = Engine::Content::LoadPrefab(model);
    if (!templ) return;  // the loader has logged why
    // A clone for each spider, since one node cannot hang below both attach nodes and the template
    // must stay unchanged for the next change.
    std::shared_ptr<Engine::Node> worn = templ->Clone();
    // The template's own placement is its placement on the spider.
    const glm::vec3 position = worn->LocalPosition();
    // Read before attaching and written back afterwards, so the result does not depend on what
    // AddChild does to the local transform.
    const glm::quat rotation = worn->LocalRotation();
    const glm::vec3 scale = worn->LocalScale();
    attachNode->AddChild(worn);
    worn->SetLocalPosition(position);
    worn->SetLocalRotation(rotation);
    worn->SetLocalScale(scale);
}

void AccessoriesService::SetAccessoryItem(int itemNumber) {
    Wispmarsh::MainMenuSpiderModel* menuModel = SpiderService::MainMenuSpiderModel();
    Engine::Node* menuAttach = menuModel ? menuModel->accessoryNode.Get() : nullptr;
    Spider* spider = Spider::Current();
    Engine::Node* runAttach = spider ? spider->GetAccessoryNode() : nullptr;
    // Stripping comes before the lookup, so a number out of range or an entry without a model
    // still removes the old accessory.
    if (menuAttach) TakeOff(*menuAttach);
    if (runAttach) TakeOff(*runAttach);

    const AccessorieMasterData* accessory = Entry(itemNumber);
    if (!accessory || accessory->menuModel.empty()) return;
    Wear(menuAttach, accessory->menuModel);
    Wear(runAttach, accessory->menuModel);
    // Layers are changed on the run spider alone; the menu model keeps its own.
    if (!spider) return;
    const int layer = LayerOf(*accessory);
    if (Engine::Node* head = spider->GetNode().FindPath("SpiderModel/SpiderHead")) SetLayer(*head, layer);
    if (Engine::Node* fur = spider->GetNode().FindChild("SpiderFur")) SetLayer(*fur, layer);
}

void AccessoriesService::SetAccessoryBonusTextDataToNode(Engine::Text& text, int index) {
    if (const AccessorieMasterData* accessory = Entry(index)) {
        SetAccessoryBonusTextDataToNode(text, *accessory);
    } else {
        // Clears the label, which may still show the bonus of the entry displayed before.
        text.SetText("");
    }
}

void AccessoriesService::SetAccessoryBonusTextDataToNode(Engine::Text& text,
                                                         const AccessorieMasterData& accessory) {
    text.SetText("");
    // Each raised attribute replaces the previous one: the label shows the last.
    for (std::size_t i = 0; i < AccessorieMasterData::kAttributeCount; ++i) {
        // With bonuses 0, 1, 0, 2, 0 the label first gets "+1" and the second key's translation,
        // then is overwritten by "+2" and the fourth key's.
        const int value = accessory.AttributeBonus(i);
        if (value <= 0) continue;
        text.SetText(Format("+{0} {1}", {value, Services::Get<Translation>().Translate(kAttributeKeys[i])}));
    }
}

void AccessoriesService::SetLayer(Engine::Node& node, int layer) {
    SetLayerOf<Engine::MeshRenderer>(node, layer);
    SetLayerOf<Engine::SpriteRenderer>(node, layer);
    SetLayerOf<Engine::RibbonRenderer>(node, layer);
    SetLayerOf<Engine::ParticleEmitter>(node, layer);
    SetLayerOf<Engine::Halo>(node, layer);
    // Recursion reaches the whole subtree, so parts already attached below the node take the layer
    // as well.
    for (const auto& child : node.Children()) SetLayer(*child, layer);
}

int AccessoriesService::LayerOf(const AccessorieMasterData& accessory) {
    const Engine::Node& node = accessory.GetNode();
    int layer = 0;
    // The || chain stops at the first type found: a node with a MeshRenderer on layer 3 and a Halo
    // on layer 5 gives 3. Only the side effect on layer matters; the chain's own result is
    // dropped.
    LayerFrom<Engine::MeshRenderer>(node, layer) || LayerFrom<Engine::SpriteRenderer>(node, layer) ||
        LayerFrom<Engine::RibbonRenderer>(node, layer) || LayerFrom<Engine::ParticleEmitter>(node, layer) ||
        LayerFrom<Engine::Halo>(node, layer);
    return layer;
}

void AccessoriesService::Awake() {
    _singleton = this;
    if (!accessories.Get())
        Engine::Log::Warning("AccessoriesService: no accessory table; only \"no accessory\"");
}

void AccessoriesService::OnDestroy() {
    // An instance that woke later has already replaced the pointer, and destroying the older one
    // must not clear it.
    if (_singleton == this) _singleton = nullptr;
}

void AccessoriesService::Describe(Engine::TypeBuilder<AccessoriesService>& t) {
    t.Field("accessories", &AccessoriesService::accessories);
}

}  // namespace Wispmarsh
