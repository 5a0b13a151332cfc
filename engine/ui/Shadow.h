// Shadow and Outline: effects on the Image or Text of the same node. Shadow draws the graphic
// once more behind itself, moved by effectDistance (canvas units, y up) in effectColor; Outline
// does so in four directions, which rims a text so it reads on any background.
//
//   {"type": "Text", "text": "#Play", "fontSize": 90},
//   {"type": "Shadow", "effectColor": [0, 0, 0, 0.35], "effectDistance": [0, -6]}
#pragma once

#include <glm/glm.hpp>

#include "engine/core/Node.h"
#include "engine/core/TypeRegistry.h"

namespace Engine {

class Shadow : public Behaviour<Shadow> {
public:
    glm::vec4 effectColor{0.0f, 0.0f, 0.0f, 0.5f};
    glm::vec2 effectDistance{1.0f, -1.0f};

    static void Describe(TypeBuilder<Shadow>& t) {
        t.Field("effectColor", &Shadow::effectColor).Field("effectDistance", &Shadow::effectDistance);
    }
};

class Outline : public Behaviour<Outline> {
public:
    glm::vec4 effectColor{0.0f, 0.0f, 0.0f, 0.5f};
    glm::vec2 effectDistance{1.0f, -1.0f};

    static void Describe(TypeBuilder<Outline>& t) {
        t.Field("effectColor", &Outline::effectColor).Field("effectDistance", &Outline::effectDistance);
    }
};

}  // namespace Engine
