#include "shell/MainMenuSpiderModel.h"

#include "engine/core/Scene.h"
#include "shell/ShellServices.h"
#include "shell/UIAnimationUtil.h"

namespace Wispmarsh {
namespace {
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
    ShellCalls::DestroyPooled(GetNode());
}

}  // namespace Wispmarsh
