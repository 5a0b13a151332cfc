/*
 * Sorts mouse and finger input into gestures once per frame. Update empties the result lists,
 * feeds the mouse and then each touch to the step methods, and raises the list events last, so one
 * call covers all fingers of the frame. The step methods share startPositions and startTimes,
 * indexed by slot: TouchBegan writes them, and DragMoveCheck and TouchEnded measure distance and
 * age against them. Awake must have sized these arrays first, because a slot outside them is
 * ignored.
 */
#include "gameplay/TouchControlUtil.h"

#include <algorithm>
#include <cmath>

#include "engine/core/Time.h"
#include "engine/ui/Input.h"

namespace Wispmarsh {
namespace {

// Pushes to all four lists together, so the same index describes the same gesture in each of them.
// Adding to one list alone would break that pairing for listeners.
void Append(PositionList& starts, PositionList& currents, PositionList& vectors, DistanceList& distances,
            glm::vec2 start, glm::vec2 current) {
    glm::vec2 vector = current - start;
    starts.push_back(start);
    currents.push_back(current);
    vectors.push_back(vector);
    distances.push_back(glm::length(vector));
}

}  // namespace

void TouchControlUtil::Awake() {
    // The engine keeps at most kMaxTouches fingers; more slots could never be used, and a content
    // value of millions must not allocate millions.
    const auto slots =
        std::min(static_cast<std::size_t>(std::max(maxTouchesCount, 0)), Engine::Input::kMaxTouches);
    // ValidSlot checks against the size of startTimes only, so startPositions must keep the same
    // size. A maxTouchesCount of zero or less gives no slots, and then the mouse is ignored as
    // well as the fingers.
    startTimes.assign(slots, 0.0);
    startPositions.assign(slots, glm::vec2(0.0f));
    // Room for a typical frame up front, so a warm component never allocates while it runs.
    const std::size_t room = std::max<std::size_t>(slots * 2, 4);
    for (PositionList* list :
         {&tapStartPositionList, &dragMoveStartPositionList, &dragMoveCurrentPositionList,
          &dragMoveVectorList, &dragEndStartPositionList, &dragEndCurrentPositionList, &dragEndVectorList,
          &swipeStartPositionList, &swipeCurrentPositionList, &swipeVectorList})
        list->reserve(room);
    for (DistanceList* list : {&dragMoveDistanceList, &dragEndDistanceList, &swipeDistanceList})
        list->reserve(room);
}

void TouchControlUtil::ClearLists() {
    tapStartPositionList.clear();
    dragMoveStartPositionList.clear();
    dragMoveCurrentPositionList.clear();
    dragMoveVectorList.clear();
    dragMoveDistanceList.clear();
    dragEndStartPositionList.clear();
    dragEndCurrentPositionList.clear();
    dragEndVectorList.clear();
    dragEndDistanceList.clear();
    swipeStartPositionList.clear();
    swipeCurrentPositionList.clear();
    swipeVectorList.clear();
    swipeDistanceList.clear();
}

void TouchControlUtil::Update() {
    // Clearing at the start rather than the end leaves a frame's entries readable until the next
    // Update. clear() keeps the capacity reserved in Awake.
    ClearLists();

    // The press is handled before the release, so a click that starts and ends within one frame is
    // measured from its own start and not from the previous click's.
    if (Engine::Input::GetMouseButtonDown(0)) TouchBegan(0, Engine::Input::MousePosition());
    if (Engine::Input::GetMouseButtonUp(0)) TouchEnded(0, Engine::Input::MousePosition());

    // A finger's slot is its place in the platform's list of current touches.
    const auto& touches = Engine::Input::Touches();
    for (std::size_t i = 0; i < touches.size(); ++i) {
        const Engine::Touch& touch = touches[i];
        const int slot = static_cast<int>(i);
        switch (touch.phase) {
            case Engine::TouchPhase::Began:
                TouchBegan(slot, touch.position);
                break;
            case Engine::TouchPhase::Ended:
                TouchEnded(slot, touch.position);
                break;
            case Engine::TouchPhase::Moved:
                DragMoveCheck(slot, touch.position);
                break;
            case Engine::TouchPhase::Stationary:
            case Engine::TouchPhase::Canceled:
                break;
        }
    }

    // Simple swipes were already raised inside the loop above, so their listeners run before the
    // tap listeners of the same frame.
    if (!tapStartPositionList.empty()) touchControlUtilTapAction.Invoke(tapStartPositionList);
    if (!dragMoveStartPositionList.empty())
        touchControlUtilDragMoveAction.Invoke(dragMoveStartPositionList, dragMoveCurrentPositionList,
                                              dragMoveVectorList, dragMoveDistanceList);
    if (!dragEndStartPositionList.empty())
        touchControlUtilDragEndAction.Invoke(dragEndStartPositionList, dragEndCurrentPositionList,
                                             dragEndVectorList, dragEndDistanceList);
    if (!swipeStartPositionList.empty())
        touchControlUtilSwipeAction.Invoke(swipeStartPositionList, swipeCurrentPositionList, swipeVectorList,
                                           swipeDistanceList);
}

// Reports a drag only while the touch is young. With drags enabled and the default timings, a
// finger pressed at 10.0 s and 25 pixels away at 10.05 s is listed; the next entry has to wait
// until the clock passes 10.15 s, and from about 10.3 s on this touch gives no more drag moves.
void TouchControlUtil::DragMoveCheck(int index, glm::vec2 aPosition) {
    if (!checkForDrag || !ValidSlot(index)) return;
    const double now = Engine::Time::GameTime();
    const glm::vec2 start = startPositions[index];
    // One timer for all fingers: a drag move of any finger holds back the others too.
    if (now > dragCheckTime && now - startTimes[index] < maxTimeForSwipe &&
        glm::distance(aPosition, start) > minimumDragDistance) {
        dragCheckTime = now + dragCheckFrequency;
        Append(dragMoveStartPositionList, dragMoveCurrentPositionList, dragMoveVectorList,
               dragMoveDistanceList, start, aPosition);
    }
}

// Overwrites whatever the slot held before, so each press starts its own measurement. The tap is
// listed here, at the press, before it is known whether the touch becomes a drag or a swipe.
void TouchControlUtil::TouchBegan(int index, glm::vec2 aPosition) {
    if (!ValidSlot(index)) return;
    startPositions[index] = aPosition;
    startTimes[index] = Engine::Time::GameTime();
    tapStartPositionList.push_back(aPosition);
}

// Age decides first. With the defaults, a touch released after 0.4 s goes to the swipe branch and
// one released after 0.2 s does not. When checkForSwipe is off, long touches fall through to the
// drag test too. Distance is taken from start to release, so a drag that returns close to its
// start gives no drag end even if drag moves were reported.
void TouchControlUtil::TouchEnded(int index, glm::vec2 aPosition) {
    if (!ValidSlot(index)) return;
    const glm::vec2 start = startPositions[index];
    if (checkForSwipe && Engine::Time::GameTime() >= startTimes[index] + maxTimeForSwipe) {
        if (complexSwipe)
            ComplexSwipe(start, aPosition);
        else
            SimpleSwipe(start, aPosition);
        return;
    }
    if (checkForDrag && glm::distance(aPosition, start) > minimumDragDistance)
        Append(dragEndStartPositionList, dragEndCurrentPositionList, dragEndVectorList, dragEndDistanceList,
               start, aPosition);
}

// At most one direction is raised. With thresholds of 100, (120, -300) raises right although the
// vertical part is longer, (50, -300) raises down, and (50, 50) becomes a tap. That tap reaches
// listeners because Update raises the tap event after the touch loop; an entry added outside
// Update would be cleared unseen by the next one.
void TouchControlUtil::SimpleSwipe(glm::vec2 aStartPosition, glm::vec2 anEndPosition) {
    const glm::vec2 d = anEndPosition - aStartPosition;
    if (std::abs(d.x) > minSwipeDistX) {
        if (d.x >= 0)
            touchControlUtilSwipeRightAction.Invoke();
        else
            touchControlUtilSwipeLeftAction.Invoke();
    } else if (std::abs(d.y) > minSwipeDistY) {
        if (d.y >= 0)
            touchControlUtilSwipeUpAction.Invoke();
        else
            touchControlUtilSwipeDownAction.Invoke();
    } else {
        // A long press that stayed put counts as one more tap.
        tapStartPositionList.push_back(aStartPosition);
    }
}

// No distance threshold applies here: a long press that hardly moved is listed as well, so
// listeners must judge the length from the distance list.
void TouchControlUtil::ComplexSwipe(glm::vec2 aStartPosition, glm::vec2 anEndPosition) {
    Append(swipeStartPositionList, swipeCurrentPositionList, swipeVectorList, swipeDistanceList,
           aStartPosition, anEndPosition);
}

// Registers the settings only; timers, slots and result lists are run state.
void TouchControlUtil::Describe(Engine::TypeBuilder<TouchControlUtil>& t) {
    t.Field("maxTouchesCount", &TouchControlUtil::maxTouchesCount)
        .Field("checkForDrag", &TouchControlUtil::checkForDrag)
        .Field("dragCheckFrequency", &TouchControlUtil::dragCheckFrequency)
        .Field("minimumDragDistance", &TouchControlUtil::minimumDragDistance)
        .Field("checkForSwipe", &TouchControlUtil::checkForSwipe)
        .Field("complexSwipe", &TouchControlUtil::complexSwipe)
        .Field("minSwipeDistX", &TouchControlUtil::minSwipeDistX)
        .Field("minSwipeDistY", &TouchControlUtil::minSwipeDistY)
        .Field("maxTimeForSwipe", &TouchControlUtil::maxTimeForSwipe);
}

}  // namespace Wispmarsh
