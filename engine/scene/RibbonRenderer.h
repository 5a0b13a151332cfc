// RibbonRenderer: a flat strip between two nodes, turned to face the camera along its length (the
// spider's web line: its start and end bones). Nothing is drawn while the ends meet, so a
// retracted line disappears by itself.
//
//   {"type": "RibbonRenderer", "start": "./b_webstart", "end": "./b_webend",
//    "startWidth": 0.09, "endWidth": 0.04, "color": [1, 1, 1, 0.9]}
#pragma once

#include <glm/glm.hpp>

#include "engine/core/Handle.h"
#include "engine/core/Node.h"
#include "engine/core/TypeRegistry.h"
#include "engine/scene/ShownList.h"

namespace Engine {

class RibbonRenderer : public Drawable<RibbonRenderer> {
public:
    Handle<Node> start;
    Handle<Node> end;
    float startWidth = 0.08f;
    float endWidth = 0.04f;
    glm::vec4 color{1.0f, 1.0f, 1.0f, 0.92f};
    float sheen = 0.5f;  // brightness of the thin highlight along the middle
    float sag = 0.0f;    // droop at the middle, as a share of the length (slack threads)
    int segments = 8;

    void RemapReferences(const CloneMap& map) override;

    static void Describe(TypeBuilder<RibbonRenderer>& t);
};

}  // namespace Engine
