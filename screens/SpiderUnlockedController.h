// SpiderUnlockedController: the message "UnlockedMessage_UI" that announces a new spider type
// (the shell shows it on every SpiderUnlocked game event). Its first child holds one child per
// type, named like the type, with the texts "SpiderName" and "TD_Quest"; only the type just
// unlocked is shown. Its button sends the screens behind it away, closes the message with its
// "out" trigger and opens the spider selector:
//   "onClick": {"target": "/", "operation": "OnSpiderSelectorButtonPressed"}
#pragma once

#include "engine/core/Component.h"
#include "engine/core/TypeRegistry.h"

namespace Wispmarsh {

class SpiderUnlockedController : public Engine::Behaviour<SpiderUnlockedController> {
public:
    void OnSpiderSelectorButtonPressed();

    void OnShown() override;

    static void Describe(Engine::TypeBuilder<SpiderUnlockedController>& t) {
        t.Operation("OnSpiderSelectorButtonPressed",
                    &SpiderUnlockedController::OnSpiderSelectorButtonPressed);
    }
};

}  // namespace Wispmarsh
