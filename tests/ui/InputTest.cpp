// Frame input: the back key and other keys per frame, mouse buttons, touches and typed text.
#include <gmock/gmock.h>

#include "engine/core/Utf8.h"
#include "engine/ui/Input.h"

using Engine::Input;
using Engine::Key;
using Engine::TouchPhase;

// Drives the static Input state by hand. Each test opens a frame with BeginFrame, injects events
// as the platform would, and reads them back through the queries. BeginFrame ends everything that
// counts as new, so a check about "this frame" has to sit between the injection and the next
// BeginFrame. The state outlives a single test, so the fixture resets it both before and after.
class InputTest : public ::testing::Test {
protected:
    void SetUp() override { Input::Reset(); }
    void TearDown() override { Input::Reset(); }
};

TEST_F(InputTest, BackKeyCountsOnlyInTheFrameItWentDown) {
    Input::BeginFrame();
    EXPECT_FALSE(Input::BackPressed());
    Input::InjectKey(Key::Escape, true);  // the platform back button arrives as Escape
    EXPECT_TRUE(Input::BackPressed());
    EXPECT_TRUE(Input::GetKeyDown(Key::Escape));
    EXPECT_TRUE(Input::GetKey(Key::Escape));
    EXPECT_FALSE(Input::GetKeyDown(Key::Return));

    Input::BeginFrame();  // still held, but no longer new
    EXPECT_FALSE(Input::BackPressed());
    EXPECT_TRUE(Input::GetKey(Key::Escape));
    // A repeat must not look like a fresh press, or holding the back button would go back again
    // and again.
    Input::InjectKey(Key::Escape, true, true);  // key repeat while held
    EXPECT_FALSE(Input::BackPressed());
    EXPECT_EQ(Input::KeyPresses(Key::Escape), 1);

    Input::BeginFrame();
    Input::InjectKey(Key::Escape, false);
    EXPECT_TRUE(Input::GetKeyUp(Key::Escape));
    EXPECT_FALSE(Input::GetKey(Key::Escape));

    // Down and up within one frame: seen going down and going up, not held.
    Input::BeginFrame();
    EXPECT_FALSE(Input::GetKeyUp(Key::Escape));
    Input::InjectKey(Key::Escape, true);
    // The release must not wipe out the press: a tap shorter than a frame would otherwise go
    // unnoticed by code that polls once per frame.
    Input::InjectKey(Key::Escape, false);
    EXPECT_TRUE(Input::BackPressed());
    EXPECT_TRUE(Input::GetKeyUp(Key::Escape));
    EXPECT_FALSE(Input::GetKey(Key::Escape));
    Input::BeginFrame();
    EXPECT_FALSE(Input::BackPressed());
    // Out-of-range keys are ignored.
    Input::InjectKey(static_cast<Key>(200), true);
    // The query has to cope with the bad key as well, answering false.
    EXPECT_FALSE(Input::GetKey(static_cast<Key>(200)));
}

TEST_F(InputTest, MouseButtonsPerFrame) {
    Input::BeginFrame();
    Input::InjectMouseMove({10, 20});
    Input::InjectMouseButton(0, true);
    EXPECT_TRUE(Input::GetMouseButtonDown(0));
    EXPECT_FALSE(Input::GetMouseButtonDown(1));
    Input::BeginFrame();
    EXPECT_FALSE(Input::GetMouseButtonDown(0));
    EXPECT_TRUE(Input::GetMouseButton(0));
    Input::InjectMouseButton(0, false);
    EXPECT_TRUE(Input::GetMouseButtonUp(0));
    // The position carries over from the previous frame, unlike the down and up answers.
    EXPECT_EQ(Input::MousePosition(), glm::vec2(10, 20));
    Input::InjectMouseButton(9, true);
    EXPECT_FALSE(Input::GetMouseButton(9));
}

TEST_F(InputTest, TouchesAreSeenBeginningMovingAndEnding) {
    Input::BeginFrame();
    Input::InjectTouch(3, TouchPhase::Began, {100, 100});
    // Both events land in one frame, but a touch shows one phase at a time. Began is reported now
    // and Ended waits for the next BeginFrame.
    Input::InjectTouch(3, TouchPhase::Ended, {110, 100});  // a quick tap within one frame
    Input::InjectTouch(4, TouchPhase::Began, {500, 500});
    ASSERT_EQ(Input::TouchCount(), 2);
    EXPECT_EQ(Input::Touches()[0].phase, TouchPhase::Began);

    Input::BeginFrame();
    EXPECT_EQ(Input::Touches()[0].phase, TouchPhase::Ended);
    EXPECT_EQ(Input::Touches()[0].position, glm::vec2(110, 100));
    // Finger 4 had no event since it began, so the new frame turns Began into Stationary.
    EXPECT_EQ(Input::Touches()[1].phase, TouchPhase::Stationary);
    Input::InjectTouch(4, TouchPhase::Moved, {520, 500});
    Input::InjectTouch(4, TouchPhase::Moved, {530, 510});
    EXPECT_EQ(Input::Touches()[1].phase, TouchPhase::Moved);
    // Moves within a frame add up: from (500, 500) to (530, 510) gives (30, 10), not just the last
    // step.
    EXPECT_EQ(Input::Touches()[1].deltaPosition, glm::vec2(30, 10));
    Input::InjectTouch(9, TouchPhase::Moved, {1, 1});  // never began: ignored

    Input::BeginFrame();
    // Finger 3 was shown as Ended for one frame and is then removed, so finger 4 moves up to index
    // 0.
    ASSERT_EQ(Input::TouchCount(), 1);
    EXPECT_EQ(Input::Touches()[0].fingerId, 4);
    Input::InjectTouch(4, TouchPhase::Canceled, {530, 510});
    Input::BeginFrame();
    EXPECT_EQ(Input::TouchCount(), 0);

    // A flood of fingers is bounded.
    for (int i = 0; i < 100; ++i) Input::InjectTouch(i, TouchPhase::Began, {0, 0});
    EXPECT_EQ(Input::Touches().size(), Input::kMaxTouches);
}

TEST_F(InputTest, TypedTextIsCleanAndBounded) {
    Input::BeginFrame();
    Input::InjectText("a\xFF\xC3\xA9");
    Input::InjectText("\xE2\x82");  // a cut-off sequence is dropped
    EXPECT_EQ(Input::InputString(), "a\xC3\xA9");
    std::string flood;
    for (int i = 0; i < 3000; ++i) flood += "\xC3\xA9";
    Input::InjectText(flood);
    // The flood is 6000 bytes. The check is an upper bound because the cut may stop short of the
    // limit to keep a two-byte character whole.
    EXPECT_LE(Input::InputString().size(), Input::kMaxTextBytesPerFrame);
    // Sanitizing changes nothing only if the cut left valid UTF-8.
    EXPECT_EQ(Engine::Utf8Sanitize(Input::InputString()), Input::InputString());
    Input::BeginFrame();
    EXPECT_EQ(Input::InputString(), "");
}
