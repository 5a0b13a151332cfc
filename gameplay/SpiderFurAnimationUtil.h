// SpiderFurAnimationUtil: on the spider's fur; the end of the fur's eating clip calls StopEating,
// which lowers the fur animator's "Eat" again so the next fly restarts the clip.
#pragma once

#include "engine/core/Component.h"
#include "engine/core/TypeRegistry.h"

namespace Wispmarsh {

class SpiderFurAnimationUtil : public Engine::Behaviour<SpiderFurAnimationUtil> {
public:
    void StopEating();

    static void Describe(Engine::TypeBuilder<SpiderFurAnimationUtil>& t) {
        t.Operation("StopEating", &SpiderFurAnimationUtil::StopEating);
    }
};

}  // namespace Wispmarsh
