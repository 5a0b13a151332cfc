// TouchControlUtil: turns the fingers and the mouse into taps, drags and swipes for a screen.
//
//   touch->touchControlUtilTapAction.Subscribe(TapDelegate::Of<&Screen::OnTap>(this, "Screen"));
//   touch->touchControlUtilSwipeLeftAction.Subscribe(GameEventDelegate::Of<&Screen::Next>(this, "Screen"));
//
// Each frame, in this order: every touch start is a tap (listed for the tap event); a moved touch
// younger than maxTimeForSwipe, farther than minimumDragDistance from its start, is a drag move,
// at most one per dragCheckFrequency across all fingers; at its end, a touch that lasted at least
// maxTimeForSwipe is a swipe and a shorter one that moved is a drag end. Simple swipes raise their
// direction event at once (horizontal wins; a swipe below both thresholds is one more tap); complex
// swipes are listed with their geometry. At the end of the frame the tap, drag-move, drag-end and
// swipe events are raised, each only when it has entries. The mouse's primary button uses slot 0,
// the first finger's. Positions are screen pixels; times are the game clock.
#pragma once

#include <glm/glm.hpp>
#include <vector>

#include "engine/core/Component.h"
#include "engine/core/TypeRegistry.h"
#include "gameplay/GestureNotice.h"
#include "shell/Notice.h"

namespace Wispmarsh {

class TouchControlUtil : public Engine::Behaviour<TouchControlUtil> {
public:
    TapNotice touchControlUtilTapAction;
    GestureListsNotice touchControlUtilDragMoveAction;
    GestureListsNotice touchControlUtilDragEndAction;
    Notice touchControlUtilSwipeUpAction;
    Notice touchControlUtilSwipeDownAction;
    Notice touchControlUtilSwipeLeftAction;
    Notice touchControlUtilSwipeRightAction;
    GestureListsNotice touchControlUtilSwipeAction;

    int maxTouchesCount = 5;
    bool checkForDrag = false;
    float dragCheckFrequency = 0.1f;  // seconds
    // The game clock counts in double; times compared with it are kept in double too.
    double dragCheckTime = 0;
    float minimumDragDistance = 20;  // pixels
    bool checkForSwipe = true;
    bool complexSwipe = false;
    float minSwipeDistX = 100;  // pixels
    float minSwipeDistY = 100;
    float maxTimeForSwipe = 0.3f;  // seconds

    std::vector<double> startTimes;
    std::vector<glm::vec2> startPositions;

    PositionList tapStartPositionList;
    PositionList dragMoveStartPositionList;
    PositionList dragMoveCurrentPositionList;
    PositionList dragMoveVectorList;
    DistanceList dragMoveDistanceList;
    PositionList dragEndStartPositionList;
    PositionList dragEndCurrentPositionList;
    PositionList dragEndVectorList;
    DistanceList dragEndDistanceList;
    PositionList swipeStartPositionList;
    PositionList swipeCurrentPositionList;
    PositionList swipeVectorList;
    DistanceList swipeDistanceList;

    void Awake() override;
    void Update() override;

    // The steps of a frame; a slot outside the allocated ones is ignored.
    void TouchBegan(int index, glm::vec2 aPosition);
    void TouchEnded(int index, glm::vec2 aPosition);
    void SimpleSwipe(glm::vec2 aStartPosition, glm::vec2 anEndPosition);
    void ComplexSwipe(glm::vec2 aStartPosition, glm::vec2 anEndPosition);

    static void Describe(Engine::TypeBuilder<TouchControlUtil>& t);

private:
    bool ValidSlot(int index) const {
        return index >= 0 && static_cast<std::size_t>(index) < startTimes.size();
    }
    void DragMoveCheck(int index, glm::vec2 aPosition);
    void ClearLists();
};

}  // namespace Wispmarsh
