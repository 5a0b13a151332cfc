// AccessoriesService: the accessory table and wearing an accessory on the two spiders.
//
// The table is a node of the boot scene whose children, in order, carry one AccessorieMasterData
// each; an entry's index is the accessory's number everywhere (record, screens, rewards), entry 0
// is "no accessory" and the entry's node name is its translation key:
//   {"type": "AccessoriesService", "accessories": {"node": "Services/Accessories"}}
//
//   AccessoriesService::SetAccessoryItem(PlayerDataService::Data().SelectedAccessory);
//   AccessoriesService::SetAccessoryBonusTextDataToNode(*label, 3);   // "+1 Swing power"
//
// The player record reads the same table through the AccessoryCatalog role, which the screens
// module answers with this service (ScreensRegistration.cpp); Table() is what every module sees,
// so a test that puts its own catalog in place changes it for the screens too. Main thread only.
#pragma once

#include <string>
#include <vector>

#include "engine/core/Component.h"
#include "engine/core/Handle.h"
#include "engine/core/Node.h"
#include "engine/core/TypeRegistry.h"
#include "engine/ui/Graphics.h"
#include "shell/Models.h"

namespace Wispmarsh {

class AccessoriesService : public Engine::Behaviour<AccessoriesService> {
public:
    // Settings: the parent of the table's entries.
    Engine::Handle<Engine::Node> accessories;

    static AccessoriesService* Instance() { return _singleton; }
    // This service's own table (empty without a service); entries without the component are null.
    static std::vector<const AccessorieMasterData*> Accessories();
    // The table as the registered catalog gives it.
    static std::vector<const AccessorieMasterData*> Table();
    // The entry of that index, or nullptr (out of range, or the built-in "no accessory").
    static const AccessorieMasterData* Entry(int index);

    // Puts accessory itemNumber on the menu model and the in-run spider (an index without a model,
    // such as 0, leaves both bare).
    static void SetAccessoryItem(int itemNumber);
    // "+{value} {attribute}" for the last attribute the accessory raises; empty for none.
    static void SetAccessoryBonusTextDataToNode(Engine::Text& text, int index);
    static void SetAccessoryBonusTextDataToNode(Engine::Text& text, const AccessorieMasterData& accessory);
    // The render layer of every drawn component on the node and below.
    static void SetLayer(Engine::Node& node, int layer);
    // The render layer an entry gives the wearing spider: that of the first drawn component on the
    // entry's own node, 0 without one.
    static int LayerOf(const AccessorieMasterData& accessory);

    void Awake() override;
    void OnDestroy() override;
    static void Describe(Engine::TypeBuilder<AccessoriesService>& t);

private:
    static void Wear(Engine::Node* attachNode, const std::string& model);

    static inline AccessoriesService* _singleton = nullptr;
};

}  // namespace Wispmarsh
