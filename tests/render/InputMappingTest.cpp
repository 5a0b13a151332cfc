// The window's event translation: the mouse, fingers as slots from 0, the back key, closing, and
// the application lifecycle notices - fed real SDL events on the offscreen driver.
#include <SDL2/SDL.h>
#include <gtest/gtest.h>

#include <cstdlib>

#include "engine/platform/AppLifecycle.h"
#include "engine/render/Window.h"
#include "engine/ui/Input.h"
#include "engine/ui/Screen.h"

namespace {

// Feeds hand-made SDL events straight into the window's handler and reads the outcome from the
// input state, the lifecycle listener and the quit callback. Events skip SDL's queue, so each
// takes effect before Send returns. Input is process-wide and works in frames: tests call Frame
// between steps that belong to different frames, and the fixture resets it on both sides of a
// test. The static helpers build zeroed events with just the fields filled that a test needs.
class InputMappingTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The last argument 0 keeps a driver already chosen in the environment.
        setenv("SDL_VIDEODRIVER", "offscreen", 0);
        std::string error;
        // GTEST_SKIP returns from SetUp, so the wiring below doesn't run and the test body is left
        // out.
        if (!window.Open("input", 200, 400, true, error)) GTEST_SKIP() << "no window here: " << error;
        window.SetLifecycle(&lifecycle);
        lifecycle.AddListener([this](Engine::AppEvent e) { notices.push_back(e); });
        window.onQuit = [this] { ++quits; };
        Engine::Input::Reset();
        Engine::Input::BeginFrame();
    }
    void TearDown() override {
        Engine::Input::Reset();
        Engine::Screen::Reset();
    }
    void Send(const SDL_Event& e) { window.HandleEvent(e); }
    void Frame() { Engine::Input::BeginFrame(); }
    static SDL_Event Mouse(Uint32 type, int x, int y) {
        SDL_Event e{};
        e.type = type;
        e.button.button = SDL_BUTTON_LEFT;
        e.button.x = x;
        e.button.y = y;
        return e;
    }
    // SDL gives finger positions as fractions of the window from 0 to 1, measured from the top
    // left, not as pixels.
    static SDL_Event Finger(Uint32 type, SDL_FingerID id, float x, float y) {
        SDL_Event e{};
        e.type = type;
        e.tfinger.fingerId = id;
        e.tfinger.x = x;
        e.tfinger.y = y;
        return e;
    }
    static SDL_Event Key(Uint32 type, SDL_Keycode k) {
        SDL_Event e{};
        e.type = type;
        e.key.keysym.sym = k;
        return e;
    }
    static SDL_Event WindowEvent(Uint8 what) {
        SDL_Event e{};
        e.type = SDL_WINDOWEVENT;
        e.window.event = what;
        return e;
    }

    Engine::Window window;
    Engine::AppLifecycle lifecycle;
    std::vector<Engine::AppEvent> notices;
    int quits = 0;
};

TEST_F(InputMappingTest, MousePressIsThePrimaryButtonWithYUpwards) {
    Send(Mouse(SDL_MOUSEBUTTONDOWN, 50, 100));
    EXPECT_TRUE(Engine::Input::GetMouseButtonDown(0));
    EXPECT_EQ(Engine::Input::MousePosition(), glm::vec2(50, 300))
        << "100 from the top of 400 is 300 from the bottom";
    EXPECT_EQ(Engine::Input::TouchCount(), 0) << "the mouse makes up no touches";
    Frame();
    // Sent in a new frame, so press and release are seen apart.
    Send(Mouse(SDL_MOUSEBUTTONUP, 60, 100));
    EXPECT_TRUE(Engine::Input::GetMouseButtonUp(0));
}

TEST_F(InputMappingTest, FingersGetSlotsFromZeroInTheOrderTheyCameDown) {
    // SDL's finger ids are arbitrary large numbers.
    Send(Finger(SDL_FINGERDOWN, 9000001, 0.25f, 0.25f));
    Send(Finger(SDL_FINGERDOWN, 4242, 0.75f, 0.5f));
    ASSERT_EQ(Engine::Input::TouchCount(), 2);
    const auto& t = Engine::Input::Touches();
    EXPECT_EQ(t[0].fingerId, 0);
    // 0.25 of 200 is 50 across; 0.25 of 400 is 100 from the top, which is 300 from the bottom.
    EXPECT_EQ(t[0].position, glm::vec2(50, 300));
    EXPECT_EQ(t[1].fingerId, 1);
    Frame();
    Send(Finger(SDL_FINGERUP, 9000001, 0.25f, 0.25f));
    // A frame passes between the lift and the next press, so the ended touch and the new one do
    // not share a frame.
    Frame();
    Send(Finger(SDL_FINGERDOWN, 77, 0.5f, 0.5f));
    bool reused = false;
    // Finger 4242 is still down in slot 1, so the new touch is picked out by its phase and not by
    // its place in the list.
    for (const auto& touch : Engine::Input::Touches())
        if (touch.phase == Engine::TouchPhase::Began) reused = touch.fingerId == 0;
    EXPECT_TRUE(reused) << "a lifted finger's slot is free for the next one";
}

TEST_F(InputMappingTest, EscapeAndAndroidBackAreTheBackKey) {
    for (SDL_Keycode k : {SDLK_ESCAPE, SDLK_AC_BACK}) {
        SCOPED_TRACE(k);
        // Starts each round clean, so that the press of the first key can't satisfy the check for
        // the second.
        Frame();
        Send(Key(SDL_KEYDOWN, k));
        EXPECT_TRUE(Engine::Input::BackPressed());
        Send(Key(SDL_KEYUP, k));
    }
    Frame();
    Send(Key(SDL_KEYDOWN, SDLK_a));
    // An ordinary key must leave the back key alone; the new frame above has ended the earlier
    // press.
    EXPECT_FALSE(Engine::Input::BackPressed());
}

TEST_F(InputMappingTest, WindowAndAppEventsBecomeLifecycleNotices) {
    using E = Engine::AppEvent;
    Send(WindowEvent(SDL_WINDOWEVENT_FOCUS_LOST));
    Send(WindowEvent(SDL_WINDOWEVENT_FOCUS_GAINED));
    Send(WindowEvent(SDL_WINDOWEVENT_MINIMIZED));
    Send(WindowEvent(SDL_WINDOWEVENT_RESTORED));
    SDL_Event bg{};
    bg.type = SDL_APP_WILLENTERBACKGROUND;
    Send(bg);
    SDL_Event fg{};
    fg.type = SDL_APP_DIDENTERFOREGROUND;
    Send(fg);
    // Compares the whole list, so order and number count as well. Minimising and going to the
    // background both end in Pause, and each pair gives its own Pause and Resume.
    EXPECT_EQ(notices,
              (std::vector<E>{E::FocusLost, E::FocusGained, E::Pause, E::Resume, E::Pause, E::Resume}));
    SDL_Event quit{};
    quit.type = SDL_QUIT;
    Send(quit);
    EXPECT_EQ(quits, 1) << "closing the window quits";
}

TEST_F(InputMappingTest, LosingFocusReleasesWhatWasHeld) {
    Send(Key(SDL_KEYDOWN, SDLK_LEFT));
    Send(Finger(SDL_FINGERDOWN, 5, 0.5f, 0.5f));
    // Makes sure the key really was held; otherwise the checks after the focus loss would pass
    // without proving anything.
    ASSERT_TRUE(Engine::Input::GetKey(Engine::Key::Left));
    Send(WindowEvent(SDL_WINDOWEVENT_FOCUS_LOST));
    // No key-up or finger-up was sent, so the release comes from the focus loss alone. A window
    // without focus gets no key-up, and the key would otherwise stay held.
    EXPECT_FALSE(Engine::Input::GetKey(Engine::Key::Left));
    // Holds at once, with no new frame in between.
    EXPECT_EQ(Engine::Input::TouchCount(), 0);
}

}  // namespace
