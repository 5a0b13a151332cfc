/*
 * Returns its node to Pooling when the animation component beside it reports an end, listening
 * from OnShown until OnHidden.
 */
#include "shell/MainMenuSpiderModel.h"

#include "engine/core/Scene.h"
#include "shell/ServiceRegistry.h"
#include "shell/UIAnimationUtil.h"
#include "shell/roles/Pooling.h"

namespace Wispmarsh {
namespace {
// Builds a new delegate on each call; object and method are the same, so the one made in OnHidden
// matches the one subscribed in OnShown.
GameEventDelegate Handler(MainMenuSpiderModel* m) {
    return GameEventDelegate::Of<&MainMenuSpiderModel::OnModelAnimationFinished>(m, "MainMenuSpiderModel");
}
}  // namespace

void MainMenuSpiderModel::OnShown() {
    if (auto* util = GetNode().GetComponent<UIAnimationUtil>())
        util->uiAnimationUtilOnAnimationFinished.Subscribe(Handler(this));
}

void MainMenuSpiderModel::OnHidden() {
    if (auto* util = GetNode().GetComponent<UIAnimationUtil>())
        util->uiAnimationUtilOnAnimationFinished.Unsubscribe(Handler(this));
}

void MainMenuSpiderModel::OnModelAnimationFinished() {
    Services::Get<Pooling>().DestroyPooled(GetNode());
}

}  // namespace Wispmarsh
