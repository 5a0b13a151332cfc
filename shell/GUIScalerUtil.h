// GUIScalerUtil: scales an interface node to the screen once, on its first frame - the screen over
// the reference size (the smaller of the two ratios), at most maxScaleFactor. With a reference
// size of 0 the node gets fixScale instead.
#pragma once

#include <glm/glm.hpp>

#include "engine/core/Component.h"
#include "engine/core/TypeRegistry.h"

namespace Wispmarsh {

class GUIScalerUtil : public Engine::Behaviour<GUIScalerUtil> {
public:
    float referenceWidth = 0;
    float referenceHeight = 0;
    float maxScaleFactor = 1.6f;
    glm::vec3 fixScale{1.0f};
    float scaleFactor = 1.0f;  // the factor last applied

    void Start() override;
    static void Describe(Engine::TypeBuilder<GUIScalerUtil>& t);
};

}  // namespace Wispmarsh
