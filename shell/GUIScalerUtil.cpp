/*
 * Sets one uniform or fixed local scale on its node in Start; nothing here reacts to a screen size
 * that changes later.
 */
#include "shell/GUIScalerUtil.h"

#include "engine/core/Node.h"
#include "engine/ui/Screen.h"
#include "shell/UIMath.h"

namespace Wispmarsh {

void GUIScalerUtil::Start() {
    // One reference side of 0 is enough to choose fixScale. scaleFactor is then left as it was, 1
    // by default.
    if (referenceWidth == 0 || referenceHeight == 0) {
        GetNode().SetLocalScale(fixScale);
        return;
    }
    // A 1000 x 500 reference on a 1500 x 600 screen has ratios 1.5 and 1.2, so 1.2 is applied.
    scaleFactor = ComputeScaleFactor(referenceWidth, referenceHeight, maxScaleFactor,
                                     static_cast<float>(Engine::Screen::Width()),
                                     static_cast<float>(Engine::Screen::Height()));
    GetNode().SetLocalScale(glm::vec3(scaleFactor));
}

void GUIScalerUtil::Describe(Engine::TypeBuilder<GUIScalerUtil>& t) {
    t.Field("referenceWidth", &GUIScalerUtil::referenceWidth)
        .Field("referenceHeight", &GUIScalerUtil::referenceHeight)
        .Field("maxScaleFactor", &GUIScalerUtil::maxScaleFactor)
        .Field("fixScale", &GUIScalerUtil::fixScale)
        .Field("scaleFactor", &GUIScalerUtil::scaleFactor);
}

}  // namespace Wispmarsh
