// Input: keys, mouse, touches and typed text of the current frame.
//
// The frame loop calls BeginFrame() once per frame, then passes in the platform's events with the
// Inject functions (tests do the same). Queries answer for the frame since the last BeginFrame:
//
//   if (Engine::Input::BackPressed()) OnMainMenuClick();          // Escape or the platform back button
//   if (Engine::Input::GetMouseButtonDown(0)) Press(Engine::Input::MousePosition());
//
// Positions are screen pixels with the origin at the bottom-left corner, y upwards (backends whose
// events count y downwards convert with Screen::Height()). The platform back button maps to
// Key::Escape. A touch that begins and ends within one frame is reported as begun in that frame
// and ended in the next, so every touch is seen beginning. Backends pass touches as touches only
// (no mouse events made up from them), or a press would be routed twice. Main thread only.
#pragma once

#include <cstdint>
#include <glm/glm.hpp>
#include <string>
#include <string_view>
#include <vector>

namespace Engine {

enum class Key : std::uint8_t {
    Unknown,
    Escape,  // also the platform back button
    Return,
    Backspace,
    Delete,
    Tab,
    Space,
    Left,
    Right,
    Up,
    Down,
    Home,
    End,
    Count
};

enum class TouchPhase : std::uint8_t { Began, Moved, Stationary, Ended, Canceled };

struct Touch {
    int fingerId = 0;
    glm::vec2 position{0.0f};
    glm::vec2 deltaPosition{0.0f};
    TouchPhase phase = TouchPhase::Began;
};

class Input {
public:
    // Bounds against a flood of platform events in one frame.
    static constexpr std::size_t kMaxTouches = 16;
    static constexpr std::size_t kMaxTextBytesPerFrame = 4096;
    static constexpr std::size_t kMaxKeyPressesPerFrame = 256;

    static bool GetKey(Key key);      // held
    static bool GetKeyDown(Key key);  // went down this frame
    static bool GetKeyUp(Key key);    // went up this frame
    // Presses this frame including the platform's key repeats (text editing uses these).
    static int KeyPresses(Key key);
    // The same presses in the order they came (at most kMaxKeyPressesPerFrame).
    static const std::vector<Key>& KeyPressOrder();
    static bool BackPressed() { return GetKeyDown(Key::Escape); }

    // Buttons: 0 primary, 1 secondary, 2 middle.
    static bool GetMouseButton(int button);
    static bool GetMouseButtonDown(int button);
    static bool GetMouseButtonUp(int button);
    static glm::vec2 MousePosition();

    static const std::vector<Touch>& Touches();
    static int TouchCount() { return static_cast<int>(Touches().size()); }

    // UTF-8 text typed this frame (sanitized, at most kMaxTextBytesPerFrame bytes).
    static const std::string& InputString();

    // --- frame loop / backend ---
    static void BeginFrame();
    static void InjectKey(Key key, bool down, bool repeat = false);
    static void InjectText(std::string_view utf8);
    static void InjectMouseButton(int button, bool down);
    static void InjectMouseMove(glm::vec2 position);
    static void InjectTouch(int fingerId, TouchPhase phase, glm::vec2 position);
    // Forgets everything, including held keys and touches (tests, focus loss).
    static void Reset();
};

}  // namespace Engine
