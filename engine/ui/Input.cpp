/*
 * Keeps one shared snapshot of keyboard, mouse, touches and typed text. The Inject functions write
 * into it and the getters read it. BeginFrame must run before a frame's Inject calls, because it
 * clears what lasts a single frame: edges, press counts, text and finished touches. Held keys,
 * held buttons and the mouse position carry over until changed or Reset.
 */
#include "engine/ui/Input.h"

#include <algorithm>
#include <array>

#include "engine/core/Utf8.h"

namespace Engine {
namespace {

constexpr std::size_t kKeys = static_cast<std::size_t>(Key::Count);
constexpr int kButtons = 3;

struct InputState {
    std::array<bool, kKeys> held{};
    std::array<bool, kKeys> down{};
    std::array<bool, kKeys> up{};
    std::array<int, kKeys> presses{};
    std::vector<Key> pressOrder;
    std::array<bool, kButtons> buttonHeld{};
    std::array<bool, kButtons> buttonDown{};
    std::array<bool, kButtons> buttonUp{};
    glm::vec2 mouse{0.0f};
    std::vector<Touch> touches;
    // Held back because a touch has only one phase per frame, and its Began would be overwritten
    // unseen.
    std::vector<Touch> endNextFrame;  // ends of touches that began in the same frame
    std::string text;
};

InputState& S() {
    static InputState s;
    return s;
}

// Keys out of range share slot 0, which InjectKey never writes, so they read as not pressed.
std::size_t KeyIndex(Key key) {
    auto i = static_cast<std::size_t>(key);
    return i < kKeys ? i : 0;
}

bool ValidButton(int b) {
    return b >= 0 && b < kButtons;
}

}  // namespace

bool Input::GetKey(Key key) {
    return S().held[KeyIndex(key)];
}
bool Input::GetKeyDown(Key key) {
    return S().down[KeyIndex(key)];
}
bool Input::GetKeyUp(Key key) {
    return S().up[KeyIndex(key)];
}
int Input::KeyPresses(Key key) {
    return S().presses[KeyIndex(key)];
}
const std::vector<Key>& Input::KeyPressOrder() {
    return S().pressOrder;
}

bool Input::GetMouseButton(int button) {
    return ValidButton(button) && S().buttonHeld[button];
}
bool Input::GetMouseButtonDown(int button) {
    return ValidButton(button) && S().buttonDown[button];
}
bool Input::GetMouseButtonUp(int button) {
    return ValidButton(button) && S().buttonUp[button];
}
glm::vec2 Input::MousePosition() {
    return S().mouse;
}

// Returns the live list, not a copy; the next BeginFrame or InjectTouch may change it.
const std::vector<Touch>& Input::Touches() {
    return S().touches;
}
const std::string& Input::InputString() {
    return S().text;
}

void Input::BeginFrame() {
    InputState& s = S();
    s.down.fill(false);
    s.up.fill(false);
    s.presses.fill(0);
    s.pressOrder.clear();
    s.buttonDown.fill(false);
    s.buttonUp.fill(false);
    s.text.clear();
    // A finished touch was visible for one frame and goes now, before the held-back ends are
    // applied below; those must stay for this frame.
    std::erase_if(s.touches, [](const Touch& t) {
        return t.phase == TouchPhase::Ended || t.phase == TouchPhase::Canceled;
    });
    for (Touch& t : s.touches) {
        t.phase = TouchPhase::Stationary;
        t.deltaPosition = glm::vec2(0.0f);
    }
    // Runs after the reset to Stationary, which would otherwise wipe out the phase set here.
    for (const Touch& end : s.endNextFrame) {
        auto it = std::find_if(s.touches.begin(), s.touches.end(),
                               [&](const Touch& t) { return t.fingerId == end.fingerId; });
        if (it == s.touches.end()) continue;
        it->deltaPosition = end.position - it->position;
        it->position = end.position;
        it->phase = end.phase;
    }
    s.endNextFrame.clear();
}

void Input::InjectKey(Key key, bool down, bool repeat) {
    InputState& s = S();
    std::size_t i = KeyIndex(key);
    if (i == 0) return;
    if (down) {
        // Auto-repeat raises presses but not the down edge. A press and release in one frame leave
        // both down and up set, with held false.
        if (!s.held[i] && !repeat) s.down[i] = true;
        s.held[i] = true;
        ++s.presses[i];
        // Only the order list is capped; the count above goes on rising.
        if (s.pressOrder.size() < kMaxKeyPressesPerFrame) s.pressOrder.push_back(key);
    } else {
        if (s.held[i]) s.up[i] = true;
        s.held[i] = false;
    }
}

void Input::InjectText(std::string_view utf8) {
    InputState& s = S();
    std::string clean = Utf8Sanitize(utf8);
    // Taking the smaller value first keeps the unsigned subtraction from wrapping below zero.
    std::size_t room = kMaxTextBytesPerFrame - std::min(kMaxTextBytesPerFrame, s.text.size());
    if (clean.size() > room) {
        // Cut at a character boundary so no broken sequence is left behind.
        std::size_t n = room;
        while (n > 0 && (static_cast<unsigned char>(clean[n]) & 0xC0) == 0x80) --n;
        // With room for 2 bytes, "a" followed by a two-byte letter is cut to "a": byte 2 is a
        // continuation, so n steps back to 1.
        clean.resize(n);
    }
    s.text += clean;
}

void Input::InjectMouseButton(int button, bool down) {
    InputState& s = S();
    if (!ValidButton(button)) return;
    if (down) {
        // Only a change of state sets an edge, so a repeated down reports one press.
        if (!s.buttonHeld[button]) s.buttonDown[button] = true;
        s.buttonHeld[button] = true;
    } else {
        if (s.buttonHeld[button]) s.buttonUp[button] = true;
        s.buttonHeld[button] = false;
    }
}

void Input::InjectMouseMove(glm::vec2 position) {
    S().mouse = position;
}

void Input::InjectTouch(int fingerId, TouchPhase phase, glm::vec2 position) {
    InputState& s = S();
    auto it = std::find_if(s.touches.begin(), s.touches.end(),
                           [&](const Touch& t) { return t.fingerId == fingerId; });
    if (phase == TouchPhase::Began) {
        if (it != s.touches.end()) {
            // A new touch on a finger we still hold: the platform lost an end event.
            it->position = position;
            it->deltaPosition = glm::vec2(0.0f);
            it->phase = TouchPhase::Began;
            return;
        }
        // A finger beyond the limit is never listed, so its later events fall out at the lookup
        // below.
        if (s.touches.size() >= kMaxTouches) return;
        s.touches.push_back({fingerId, position, glm::vec2(0.0f), TouchPhase::Began});
        return;
    }
    if (it == s.touches.end()) return;  // moves and ends of touches never begun are ignored
    if (phase == TouchPhase::Stationary) return;
    if (it->phase == TouchPhase::Began) {
        if (phase == TouchPhase::Moved) {
            it->position = position;  // still reported as begun this frame, at its newest place
        } else {
            // One pending end per finger: a later one in the same frame replaces it.
            std::erase_if(s.endNextFrame, [&](const Touch& t) { return t.fingerId == fingerId; });
            s.endNextFrame.push_back({fingerId, position, glm::vec2(0.0f), phase});
        }
        return;
    }
    // The first end in a frame stands; later events for that finger are dropped.
    if (it->phase == TouchPhase::Ended || it->phase == TouchPhase::Canceled) return;
    // Adds up several moves in a frame: 100 to 104 to 109 gives a delta of 9.
    it->deltaPosition += position - it->position;
    it->position = position;
    it->phase = phase;
}

void Input::Reset() {
    // Held keys and buttons are dropped without an up edge.
    S() = InputState{};
}

}  // namespace Engine
