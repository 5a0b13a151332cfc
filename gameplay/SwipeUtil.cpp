/*
 * Remembers where the first touch began and compares that point with where it ended; a touch that
 * is canceled raises nothing.
 */
#include "gameplay/SwipeUtil.h"

#include <cmath>

#include "engine/ui/Input.h"

namespace Wispmarsh {

void SwipeUtil::Update() {
    const auto& touches = Engine::Input::Touches();
    if (touches.empty()) return;
    const Engine::Touch& touch = touches.front();
    if (touch.phase == Engine::TouchPhase::Began) {
        startPos = touch.position;
        return;
    }
    if (touch.phase != Engine::TouchPhase::Ended) return;
    // With the default thresholds, a move of (150, -120) raises right and then down, while exactly
    // 100 on an axis raises nothing for that axis.
    const glm::vec2 d = touch.position - startPos;
    if (std::abs(d.x) > minSwipeDistX) {
        if (d.x >= 0)
            swipeRightAction.Invoke();
        else
            swipeLeftAction.Invoke();
    }
    if (std::abs(d.y) > minSwipeDistY) {
        if (d.y >= 0)
            swipeUpAction.Invoke();
        else
            swipeDownAction.Invoke();
    }
}

void SwipeUtil::Describe(Engine::TypeBuilder<SwipeUtil>& t) {
    t.Field("minSwipeDistX", &SwipeUtil::minSwipeDistX).Field("minSwipeDistY", &SwipeUtil::minSwipeDistY);
}

}  // namespace Wispmarsh
