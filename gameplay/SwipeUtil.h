// SwipeUtil: a one-finger swipe detector with four direction events.
//
//   swipe->swipeLeftAction.Subscribe(GameEventDelegate::Of<&Screen::Next>(this, "Screen"));
//
// Only the first touch of the platform's list counts; the mouse does not. When it ends, a
// horizontal move longer than minSwipeDistX raises right or left, and, independently, a vertical
// move longer than minSwipeDistY raises up or down, so a diagonal swipe raises both. There is no
// time limit. Positions are screen pixels (y upwards).
#pragma once

#include <glm/glm.hpp>

#include "engine/core/Component.h"
#include "engine/core/TypeRegistry.h"
#include "shell/Notice.h"

namespace Wispmarsh {

class SwipeUtil : public Engine::Behaviour<SwipeUtil> {
public:
    Notice swipeUpAction;
    Notice swipeDownAction;
    Notice swipeLeftAction;
    Notice swipeRightAction;

    float minSwipeDistX = 100;  // pixels
    float minSwipeDistY = 100;

    glm::vec2 startPos{0.0f};

    void Update() override;

    static void Describe(Engine::TypeBuilder<SwipeUtil>& t);
};

}  // namespace Wispmarsh
