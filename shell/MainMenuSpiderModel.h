// MainMenuSpiderModel: the spider shown in the main menu. When its exit animation has finished
// (the UIAnimationUtil on its own node reports it), the model removes itself, so a newly chosen
// spider can take its place.
#pragma once

#include "engine/core/Component.h"
#include "engine/core/Handle.h"
#include "engine/core/Node.h"
#include "engine/core/TypeRegistry.h"

namespace Wispmarsh {

class MainMenuSpiderModel : public Engine::Behaviour<MainMenuSpiderModel> {
public:
    Engine::Handle<Engine::Node> accessoryNode;  // where the worn accessory's model is attached

    void OnShown() override;
    void OnHidden() override;
    void OnModelAnimationFinished();

    static void Describe(Engine::TypeBuilder<MainMenuSpiderModel>& t) {
        t.Field("accessoryNode", &MainMenuSpiderModel::accessoryNode);
    }
};

}  // namespace Wispmarsh
