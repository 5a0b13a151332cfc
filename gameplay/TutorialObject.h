// TutorialObject: one scripted step of the in-run tutorial, set in the scene on the run controller.
//
// The step fires when the spider reaches its Position - xHigher: spider x >= Position.x, yLower:
// spider y <= Position.y - and then freezes the game and shows the hand and/or a text panel where
// the step says (each keeps its own z).
#pragma once

#include <glm/glm.hpp>

#include "engine/core/Handle.h"
#include "engine/core/Node.h"
#include "engine/core/TypeRegistry.h"

namespace Wispmarsh {

enum class TutorialPositionCheck {
    xHigher = 0,
    yLower = 1,
};

struct TutorialObject {
    glm::vec2 Position{0.0f};
    TutorialPositionCheck Check = TutorialPositionCheck::xHigher;
    bool Hand = false;
    glm::vec2 HandPosition{0.0f};
    Engine::Handle<Engine::Node> TextObject;  // may be empty
    glm::vec2 TextPosition{0.0f};

    // Whether a spider at this position has reached the step.
    bool Fires(const glm::vec3& spiderPosition) const {
        return Check == TutorialPositionCheck::yLower ? spiderPosition.y <= Position.y
                                                      : spiderPosition.x >= Position.x;
    }

    static void Describe(Engine::TypeBuilder<TutorialObject>& t) {
        t.Field("Position", &TutorialObject::Position)
            .Field("Check", &TutorialObject::Check)
            .Field("Hand", &TutorialObject::Hand)
            .Field("HandPosition", &TutorialObject::HandPosition)
            .Field("TextObject", &TutorialObject::TextObject)
            .Field("TextPosition", &TutorialObject::TextPosition);
    }
};

}  // namespace Wispmarsh
