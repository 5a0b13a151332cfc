// The gesture components, fed frame by frame through the engine's input state the way the window
// feeds it (begin the input frame, inject the platform's events, run the scene's frame).
#include <gtest/gtest.h>

#include <functional>
#include <glm/glm.hpp>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "engine/content/Content.h"
#include "engine/core/Scene.h"
#include "engine/core/Time.h"
#include "engine/ui/Input.h"
#include "gameplay/GameplayRegistration.h"
#include "gameplay/SwipeUtil.h"
#include "gameplay/TouchControlUtil.h"

namespace Wispmarsh {
namespace {

using Engine::Input;
using Engine::TouchPhase;
using Json = nlohmann::json;

// The tests count time in these steps: a touch that begins in frame 1 and ends in frame 7 is 6/60
// = 0.1 s old.
constexpr float kDt = 1.0f / 60.0f;

// One gesture of a four-list event, read back from entry k of each list.
struct Gesture {
    // `vector` is `current - start` and `distance` is its length, so a move from (100, 100) to
    // (400, 500) gives (300, 400) and 500.
    glm::vec2 start, current, vector;
    float distance;
};

// Everything a TouchControlUtil raised, with the frame it was raised in.
struct Heard {
    // A tap event is kept whole, with all its positions in one entry, so `taps.size()` counts
    // events and not fingers. Drag and swipe events are split into one entry per gesture, so two
    // fingers in one event give two entries with the same frame.
    std::vector<std::pair<int, PositionList>> taps;
    std::vector<std::pair<int, Gesture>> dragMoves, dragEnds, swipes;
    std::vector<std::string> directions;
};

class GestureTest : public ::testing::Test {
protected:
    // The gameplay types must be registered before a test calls Make, because the node is built
    // from JSON that names its component only by a type string. Input and time are process-wide,
    // so they are reset on both sides of each test.
    void SetUp() override {
        RegisterGameplayTypes();
        Engine::Time::Reset();
        Input::Reset();
        Engine::Scene::SetCurrent(&scene);
    }
    void TearDown() override {
        // The scene is emptied here because the component's handlers point into `heard`, which is
        // declared after `scene` and is therefore destroyed before it.
        scene.Clear();
        Engine::Scene::SetCurrent(nullptr);
        Input::Reset();
        Engine::Time::Reset();
    }

    // The component as content would configure it.
    template <class T>
    T& Make(const std::string& type, Json fields) {
        // `fields` is taken by value, so adding the type does not change the caller's settings,
        // and a test can go on editing its copy and use it again.
        fields["type"] = type;
        // `Json::array` is spelled out so that the component becomes the single element of a list,
        // rather than leaving the braces to the library's guess between object and array.
        Json node = {{"name", "Gestures"}, {"components", Json::array({fields})}};
        Engine::Node& root = scene.AddRoot(Engine::Content::BuildNode(node, "test"));
        T* c = root.GetComponent<T>();
        EXPECT_NE(c, nullptr);
        return *c;
    }

    // Builds the component and subscribes a recorder to each of its actions, so a test can assert
    // that an event was not raised as well as that it was. The handlers write into this fixture,
    // which means a test must clear the scene before it makes a second component, or both would
    // record.
    TouchControlUtil& MakeTouch(Json fields) {
        TouchControlUtil& t = Make<TouchControlUtil>("TouchControlUtil", std::move(fields));
        // `out` refers to a member of `heard`, so capturing it by reference stays valid after this
        // function returns. Assigning `heard = {}` empties the same vectors and leaves the
        // handlers connected.
        auto lists = [this](std::vector<std::pair<int, Gesture>>& out) {
            return GestureListsDelegate::FromCallable(
                [this, &out](const PositionList& s, const PositionList& c, const PositionList& v,
                             const DistanceList& d) {
                    // Entry k of all four lists describes the same gesture, so unequal lengths
                    // would make the loop below read past the shortest list. The ASSERT leaves
                    // only this handler, not the test.
                    ASSERT_TRUE(s.size() == c.size() && c.size() == v.size() && v.size() == d.size());
                    for (std::size_t k = 0; k < s.size(); ++k)
                        out.push_back({frame, {s[k], c[k], v[k], d[k]}});
                },
                "test");
        };
        t.touchControlUtilTapAction.Subscribe(TapDelegate::FromCallable(
            [this](const PositionList& p) {
                heard.taps.push_back({frame, p});
            },
            "test"));
        t.touchControlUtilDragMoveAction.Subscribe(lists(heard.dragMoves));
        t.touchControlUtilDragEndAction.Subscribe(lists(heard.dragEnds));
        t.touchControlUtilSwipeAction.Subscribe(lists(heard.swipes));
        // The handler keeps a copy of the `name` pointer, which works because the callers pass
        // string literals.
        auto direction = [this](const char* name) {
            return GameEventDelegate::FromCallable([this, name] { heard.directions.push_back(name); },
                                                   "test");
        };
        t.touchControlUtilSwipeUpAction.Subscribe(direction("up"));
        t.touchControlUtilSwipeDownAction.Subscribe(direction("down"));
        t.touchControlUtilSwipeLeftAction.Subscribe(direction("left"));
        t.touchControlUtilSwipeRightAction.Subscribe(direction("right"));
        return t;
    }

    // One frame as the frame loop runs it: a new input frame, the platform's events, the scene.
    template <class F>
    void Frame(F&& inject) {
        // Counted before the scene runs, so handlers called during the first frame record 1.
        ++frame;
        Input::BeginFrame();
        inject();
        scene.RunFrame(kDt);
    }
    // No events are injected, so a finger or button that is already down stays down and just grows
    // older.
    void Frames(int n) {
        for (int i = 0; i < n; ++i) Frame([] {});
    }
    // A finger that goes down, stays for `frames` frames (moving linearly), and lifts at `end`.
    void Press(int finger, glm::vec2 start, glm::vec2 end, int frames) {
        // The whole press takes `frames` + 2 frames: with 5, the finger goes down in frame 1,
        // moves in frames 2 to 6 and lifts in frame 7.
        Frame([&] { Input::InjectTouch(finger, TouchPhase::Began, start); });
        for (int i = 1; i <= frames; ++i) {
            // The cast avoids integer division, which would give 0 until the last step. At i =
            // `frames` the point is already `end`, so the lift adds no movement of its own.
            glm::vec2 p = start + (end - start) * (static_cast<float>(i) / frames);
            Frame([&] { Input::InjectTouch(finger, TouchPhase::Moved, p); });
        }
        Frame([&] { Input::InjectTouch(finger, TouchPhase::Ended, end); });
    }

    Engine::Scene scene;
    int frame = 0;
    Heard heard;
};

// 0.3 s is 18 frames: a touch of 6 frames is quick, one of 30 frames is long.
const Json kSwipes = {{"checkForSwipe", true},  {"checkForDrag", false},  {"maxTimeForSwipe", 0.3},
                      {"minSwipeDistX", 100.0}, {"minSwipeDistY", 100.0}, {"minimumDragDistance", 20.0}};

// A touch shorter than maxTimeForSwipe must not tap a second time when it ends. The reported
// position is where the touch began, so the finger's drift to (125, 338) does not show.
TEST_F(GestureTest, AQuickTapIsOneTapInTheFrameItBegins) {
    struct Case {
        const char* name;
        std::function<void()> press;
    };
    const std::vector<Case> cases = {
        {"finger",
         [this] {
             Press(7, {120, 340}, {125, 338}, 5);
         }},
        {"finger down and up within one frame",
         [this] {
             // Both phases arrive before the scene runs once, so the component never sees a frame
             // in which the finger is simply held.
             Frame([] {
                 Input::InjectTouch(7, TouchPhase::Began, {120, 340});
                 Input::InjectTouch(7, TouchPhase::Ended, {120, 340});
             });
         }},
        {"mouse",
         [this] {
             Frame([] {
                 Input::InjectMouseMove({120, 340});
                 Input::InjectMouseButton(0, true);
             });
             Frames(5);
             Frame([] { Input::InjectMouseButton(0, false); });
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Clearing the scene removes the previous case's component, which would otherwise also
        // record. The frame count restarts so that each case begins its touch in frame 1.
        scene.Clear();
        heard = {};
        frame = 0;
        MakeTouch(kSwipes);
        c.press();
        // Idle frames after the release, so that a late second tap would be caught.
        Frames(30);
        ASSERT_EQ(heard.taps.size(), 1u);
        EXPECT_EQ(heard.taps[0].first, 1) << "reported in the frame the touch began";
        EXPECT_EQ(heard.taps[0].second, PositionList({{120, 340}}));
        EXPECT_TRUE(heard.directions.empty());
        EXPECT_TRUE(heard.dragEnds.empty() && heard.swipes.empty());
    }
}

TEST_F(GestureTest, ALongPressThatStayedPutTapsAtItsStartAndAgainAtItsEnd) {
    MakeTouch(kSwipes);
    Press(0, {300, 400}, {340, 460}, 30);  // 40 and 60 px: below both thresholds
    ASSERT_EQ(heard.taps.size(), 2u);
    EXPECT_EQ(heard.taps[0].first, 1);
    // Down in frame 1, moves in frames 2 to 31, up in frame 32: 31/60 s, about 0.52 s, is past the
    // 0.3 s limit and makes this a long touch.
    EXPECT_EQ(heard.taps[1].first, 32) << "the second tap comes with the end";
    EXPECT_EQ(heard.taps[1].second, PositionList({{300, 400}})) << "at the start position";
    EXPECT_TRUE(heard.directions.empty());
}

TEST_F(GestureTest, ALongTouchIsASimpleSwipeAndHorizontalWins) {
    struct Case {
        glm::vec2 move;
        std::vector<std::string> expected;
    };
    // The threshold of 100 px must be exceeded. (200, 300) passes it on both axes but gives only
    // "right", while with (99, -150) the x move falls short, so the y move decides. Positive y is
    // up.
    const std::vector<Case> cases = {
        {{200, 300}, {"right"}},
        {{-101, 300}, {"left"}},
        {{0, 150}, {"up"}},
        {{99, -150}, {"down"}},
        {{100, 0}, {}},  // not past the threshold: a tap instead
        {{0, 0}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.move.x << "," << c.move.y);
        scene.Clear();
        heard = {};
        MakeTouch(kSwipes);
        Press(0, {500, 500}, glm::vec2(500, 500) + c.move, 30);
        EXPECT_EQ(heard.directions, c.expected);
        // The touch's start always taps once. The second tap comes at the end, and only when no
        // direction was recognised.
        EXPECT_EQ(heard.taps.size(), c.expected.empty() ? 2u : 1u);
        EXPECT_TRUE(heard.swipes.empty());
    }
}

// The lift comes 0.1 s after the start, too early for a swipe, although the move passes both swipe
// thresholds.
TEST_F(GestureTest, AQuickFlickIsNoSwipeButADragEnd) {
    Json fields = kSwipes;
    fields["checkForDrag"] = true;
    fields["dragCheckFrequency"] = 10.0;  // at most one drag move, which this test ignores
    MakeTouch(fields);
    Press(0, {100, 100}, {400, 500}, 5);
    EXPECT_TRUE(heard.directions.empty());
    ASSERT_EQ(heard.dragEnds.size(), 1u);
    const Gesture& g = heard.dragEnds[0].second;
    EXPECT_EQ(heard.dragEnds[0].first, 7);
    EXPECT_EQ(g.start, glm::vec2(100, 100));
    EXPECT_EQ(g.current, glm::vec2(400, 500));
    EXPECT_EQ(g.vector, glm::vec2(300, 400));
    EXPECT_FLOAT_EQ(g.distance, 500);

    // Only the record is emptied. The same component handles the second press, so this also shows
    // that nothing of the first drag carries over.
    heard = {};
    Press(0, {100, 100}, {110, 110}, 5);  // 14 px, within minimumDragDistance
    EXPECT_TRUE(heard.dragEnds.empty());
}

TEST_F(GestureTest, DragMovesStopOnceTheTouchIsOlderThanMaxTimeForSwipe) {
    Json fields = kSwipes;
    fields["checkForDrag"] = true;
    fields["dragCheckFrequency"] = 0.0;
    fields["maxTimeForSwipe"] = 0.29;  // between two frames, so float rounding cannot decide
    MakeTouch(fields);
    // Each step of 30 px is past minimumDragDistance (20), so the first moved frame already counts
    // as a drag.
    Press(0, {0, 0}, {1200, 0}, 40);  // 30 px a frame, for two thirds of a second
    ASSERT_FALSE(heard.dragMoves.empty());
    // Began in frame 1; frame 18 is 17/60 s later, frame 19 past 0.29 s.
    EXPECT_EQ(heard.dragMoves.front().first, 2);
    EXPECT_EQ(heard.dragMoves.back().first, 18);
    EXPECT_EQ(heard.dragMoves.size(), 17u) << "one per frame while young";
    const Gesture& g = heard.dragMoves.front().second;
    EXPECT_EQ(g.start, glm::vec2(0, 0));
    EXPECT_EQ(g.current, glm::vec2(30, 0));
    EXPECT_FLOAT_EQ(g.distance, 30);
}

TEST_F(GestureTest, TwoFingersShareOneDragTimer) {
    Json fields = kSwipes;
    fields["checkForDrag"] = true;
    // The timer can only fire on a whole frame, so 6.6 frames become 7. From frame 2 to frame 61,
    // the last one here, that allows 9 moves.
    fields["dragCheckFrequency"] = 0.11;  // 6.6 frames
    // Long enough that the touch's age, about one second at the end, does not stop the drag moves.
    fields["maxTimeForSwipe"] = 10.0;
    MakeTouch(fields);
    Frame([] {
        Input::InjectTouch(1, TouchPhase::Began, {100, 100});
        Input::InjectTouch(2, TouchPhase::Began, {600, 100});
    });
    for (int i = 1; i <= 60; ++i)
        Frame([&] {
            Input::InjectTouch(1, TouchPhase::Moved, {100.0f + 30 * i, 100});
            Input::InjectTouch(2, TouchPhase::Moved, {600, 100.0f + 30 * i});
        });
    // Frames 2, 9, 16, ... 58: one move per 0.11 s across both fingers, never two in a frame.
    ASSERT_EQ(heard.dragMoves.size(), 9u);
    for (std::size_t k = 1; k < heard.dragMoves.size(); ++k)
        EXPECT_EQ(heard.dragMoves[k].first - heard.dragMoves[k - 1].first, 7) << k;
    // The first finger in the platform's list is checked first, so it takes every slot of the timer.
    for (const auto& [f, g] : heard.dragMoves) EXPECT_EQ(g.start, glm::vec2(100, 100)) << f;
}

TEST_F(GestureTest, ComplexSwipesCarryTheirGeometryInsteadOfADirection) {
    Json fields = kSwipes;
    fields["complexSwipe"] = true;
    MakeTouch(fields);
    Frame([] {
        Input::InjectTouch(1, TouchPhase::Began, {100, 200});
        Input::InjectTouch(2, TouchPhase::Began, {900, 900});
    });
    // The fingers are held until frame 32, which makes both touches long enough to count as
    // swipes.
    Frames(30);
    Frame([] {
        Input::InjectTouch(1, TouchPhase::Ended, {400, 600});
        Input::InjectTouch(2, TouchPhase::Ended, {890, 905});  // hardly moved: still a swipe
    });
    EXPECT_TRUE(heard.directions.empty());
    ASSERT_EQ(heard.swipes.size(), 2u);
    EXPECT_EQ(heard.swipes[0].first, heard.swipes[1].first) << "one event for the frame";
    const Gesture& a = heard.swipes[0].second;
    EXPECT_EQ(a.start, glm::vec2(100, 200));
    EXPECT_EQ(a.current, glm::vec2(400, 600));
    EXPECT_EQ(a.vector, glm::vec2(300, 400));
    EXPECT_FLOAT_EQ(a.distance, 500);
    const Gesture& b = heard.swipes[1].second;
    EXPECT_EQ(b.start, glm::vec2(900, 900));
    // About 11 px, far below the 100 px thresholds, which therefore do not filter complex swipes.
    EXPECT_EQ(b.vector, glm::vec2(-10, 5));
    EXPECT_EQ(heard.taps.size(), 1u) << "only the two starts, in one frame";
}

TEST_F(GestureTest, FingersBeyondTheSlotsAreIgnored) {
    Json fields = kSwipes;
    fields["maxTouchesCount"] = 1;
    MakeTouch(fields);
    Frame([] {
        Input::InjectTouch(1, TouchPhase::Began, {100, 100});
        Input::InjectTouch(2, TouchPhase::Began, {700, 700});
    });
    ASSERT_EQ(heard.taps.size(), 1u);
    EXPECT_EQ(heard.taps[0].second, PositionList({{100, 100}}));

    // A content value far past what the platform can report gets no more slots than it has.
    scene.Clear();
    fields["maxTouchesCount"] = 2000000000;
    // No frame is run here, so the slots must already be sized when the component has joined the
    // scene.
    EXPECT_EQ(MakeTouch(fields).startTimes.size(), Input::kMaxTouches);
}

TEST_F(GestureTest, AnUnsubscribedHandlerHearsNoMore) {
    struct Listener {
        int taps = 0;
        void OnTap(const PositionList&) { ++taps; }
    } listener;
    TouchControlUtil& t = MakeTouch(kSwipes);
    t.touchControlUtilTapAction.Subscribe(TapDelegate::Of<&Listener::OnTap>(&listener, "Listener"));
    Press(0, {10, 10}, {10, 10}, 2);
    // The delegate is built anew: Unsubscribe finds the entry by comparing delegates, so the same
    // method, object and name are enough.
    t.touchControlUtilTapAction.Unsubscribe(TapDelegate::Of<&Listener::OnTap>(&listener, "Listener"));
    // Each press lasts 3/60 s, too short for a second tap at its end, so the two presses give the
    // fixture's handler exactly two taps.
    Press(0, {10, 10}, {10, 10}, 2);
    EXPECT_EQ(listener.taps, 1);
    EXPECT_EQ(heard.taps.size(), 2u) << "the other subscriber stays";
}

TEST_F(GestureTest, SwipeUtilRaisesBothAxesOfADiagonal) {
    struct Case {
        glm::vec2 move;
        std::vector<std::string> expected;
    };
    // Each axis is tested on its own, and the horizontal event comes before the vertical one.
    // Exactly 100 px is not enough on either axis.
    const std::vector<Case> cases = {
        {{200, 200}, {"right", "up"}},
        {{-200, -150}, {"left", "down"}},
        {{-200, 50}, {"left"}},
        {{0, -101}, {"down"}},
        {{100, 100}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.move.x << "," << c.move.y);
        scene.Clear();
        SwipeUtil& s = Make<SwipeUtil>("SwipeUtil", {{"minSwipeDistX", 100.0}, {"minSwipeDistY", 100.0}});
        // The handlers refer to this list, which lives for one pass of the loop. No frame may run
        // between the end of the pass and the next clearing of the scene.
        std::vector<std::string> got;
        auto note = [&got](const char* name) {
            return GameEventDelegate::FromCallable([&got, name] { got.push_back(name); }, "test");
        };
        s.swipeUpAction.Subscribe(note("up"));
        s.swipeDownAction.Subscribe(note("down"));
        s.swipeLeftAction.Subscribe(note("left"));
        s.swipeRightAction.Subscribe(note("right"));
        // Quick on purpose: SwipeUtil has no duration limit.
        Press(3, {500, 500}, glm::vec2(500, 500) + c.move, 2);
        EXPECT_EQ(got, c.expected);

        // The mouse is not read.
        got.clear();
        // A drag of 900 px on both axes, which would give "right" and "up" if the mouse counted as
        // a finger.
        Frame([] {
            Input::InjectMouseMove({0, 0});
            Input::InjectMouseButton(0, true);
        });
        Frame([] {
            Input::InjectMouseMove({900, 900});
            Input::InjectMouseButton(0, false);
        });
        EXPECT_TRUE(got.empty());
    }
}

}  // namespace
}  // namespace Wispmarsh
