// SpiderAccessoryController: one item of the accessories screen's grid. Its button reports the
// press to whoever listens to the class-level OnSelected notice (the accessories screen while it
// is shown), with the item itself:
//   "onClick": {"operation": "OnPressed"}
//   SpiderAccessoryController::OnSelected.Subscribe(
//       AccessorySelectedDelegate::Of<&SpiderAccessoriesController::OnSpiderAccessorySelected>(this, "..."));
#pragma once

#include "engine/core/Component.h"
#include "engine/core/TypeRegistry.h"
#include "gameplay/GestureNotice.h"

namespace Wispmarsh {

class SpiderAccessoryController;
// The gesture notices' delegate and list serve any argument list.
using AccessorySelectedDelegate = GestureDelegate<SpiderAccessoryController&>;
using AccessorySelectedNotice = GestureNotice<SpiderAccessoryController&>;

class SpiderAccessoryController : public Engine::Behaviour<SpiderAccessoryController> {
public:
    int Index = 0;  // the accessory's number in the table

    static inline AccessorySelectedNotice OnSelected;

    void OnPressed() { OnSelected.Invoke(*this); }

    static void Describe(Engine::TypeBuilder<SpiderAccessoryController>& t) {
        t.Field("Index", &SpiderAccessoryController::Index)
            .Operation("OnPressed", &SpiderAccessoryController::OnPressed);
    }
};

}  // namespace Wispmarsh
