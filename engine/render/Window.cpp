/*
 * Owns an SDL window with its OpenGL context and translates SDL events into input, screen size and
 * lifecycle notices. Open comes first; until it has made a window, PumpEvents only begins the
 * input frame. Each later PumpEvents empties the event queue through HandleEvent, which converts
 * positions to drawable pixels with a bottom-left origin. Fingers pass through a small slot table
 * that gives each a steady index from touch down to release, and losing focus clears that table.
 */
#include "engine/render/Window.h"

#include <SDL2/SDL.h>

#include <cstdlib>

#include "engine/platform/Platform.h"
#include "engine/ui/Input.h"
#include "engine/ui/Screen.h"

namespace Engine {
namespace {

// The Android back button counts as Escape. Keys not listed give Unknown, which HandleEvent drops.
Key MapKey(SDL_Keycode k) {
    switch (k) {
        case SDLK_ESCAPE:
        case SDLK_AC_BACK:
            return Key::Escape;
        case SDLK_RETURN:
        case SDLK_KP_ENTER:
            return Key::Return;
        case SDLK_BACKSPACE:
            return Key::Backspace;
        case SDLK_DELETE:
            return Key::Delete;
        case SDLK_TAB:
            return Key::Tab;
        case SDLK_SPACE:
            return Key::Space;
        case SDLK_LEFT:
            return Key::Left;
        case SDLK_RIGHT:
            return Key::Right;
        case SDLK_UP:
            return Key::Up;
        case SDLK_DOWN:
            return Key::Down;
        case SDLK_HOME:
            return Key::Home;
        case SDLK_END:
            return Key::End;
        default:
            return Key::Unknown;
    }
}

// Left is 0 and right is 1; the middle button and any extra ones share 2.
int MouseButton(Uint8 b) {
    return b == SDL_BUTTON_LEFT ? 0 : b == SDL_BUTTON_RIGHT ? 1 : 2;
}

}  // namespace

// The context goes before the window it was made for. Each step checks its own member, so this
// also cleans up after an Open that failed halfway.
Window::~Window() {
    if (_context) SDL_GL_DeleteContext(static_cast<SDL_GLContext>(_context));
    if (_window) SDL_DestroyWindow(_window);
    if (_sdlStarted) SDL_QuitSubSystem(SDL_INIT_VIDEO);
}

// Reads the environment only and does not try to connect; a variable that is set but empty counts
// as absent.
bool Window::DisplayAvailable() {
    const char* x = std::getenv("DISPLAY");
    const char* w = std::getenv("WAYLAND_DISPLAY");
    return (x && *x) || (w && *w);
}

// On failure, what was already created stays in the members for the destructor to release.
bool Window::Open(const std::string& title, int width, int height, bool hidden, std::string& error) {
    if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) {
        error = std::string("cannot start the video system: ") + SDL_GetError();
        return false;
    }
    _sdlStarted = true;
    // Touches stay touches and the mouse stays the mouse: neither is made up from the other.
    SDL_SetHint(SDL_HINT_TOUCH_MOUSE_EVENTS, "0");
    SDL_SetHint(SDL_HINT_MOUSE_TOUCH_EVENTS, "0");
    // Makes the back button arrive as a key event instead of leaving the app.
    SDL_SetHint(SDL_HINT_ANDROID_TRAP_BACK_BUTTON, "1");
    // SDL reads the GL attributes while creating the window and context, so they must all be set
    // before that.
    SDL_GL_SetAttribute(SDL_GL_DEPTH_SIZE, 24);
    const bool es = _api == ContextApi::Es30;
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK,
                        es ? SDL_GL_CONTEXT_PROFILE_ES : SDL_GL_CONTEXT_PROFILE_CORE);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 3);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, es ? 0 : 3);
    SDL_GL_SetAttribute(SDL_GL_DOUBLEBUFFER, 1);
    // With high DPI allowed, the drawable can have more pixels than the window has points, hence
    // the separate drawable size and the scaling in HandleEvent.
    Uint32 flags = SDL_WINDOW_OPENGL | SDL_WINDOW_RESIZABLE | SDL_WINDOW_ALLOW_HIGHDPI;
    if (hidden) flags |= SDL_WINDOW_HIDDEN;
    _window =
        SDL_CreateWindow(title.c_str(), SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, width, height, flags);
    if (!_window) {
        error = std::string("cannot open a window: ") + SDL_GetError();
        return false;
    }
    _context = SDL_GL_CreateContext(_window);
    if (!_context) {
        error = std::string(es ? "cannot create an OpenGL ES 3.0 context: "
                               : "cannot create an OpenGL 3.3 context: ") +
                SDL_GetError();
        return false;
    }
    SDL_GL_MakeCurrent(_window, static_cast<SDL_GLContext>(_context));
    // Sets the size now, without waiting for a size event to be pumped.
    Screen::SetSize(DrawableWidth(), DrawableHeight());
    return true;
}

int Window::DrawableWidth() const {
    int w = 0, h = 0;
    if (_window) SDL_GL_GetDrawableSize(_window, &w, &h);
    return w;
}

int Window::DrawableHeight() const {
    int w = 0, h = 0;
    if (_window) SDL_GL_GetDrawableSize(_window, &w, &h);
    return h;
}

AppLifecycle& Window::Lifecycle() {
    return _lifecycle ? *_lifecycle : Platform::Lifecycle();
}

// Maps SDL's arbitrary finger ids to small indices. With fingers in slots 0 and 1, lifting the
// first frees 0 for the next touch while the other keeps 1.
int Window::FingerSlot(std::int64_t finger, bool began) {
    for (std::size_t i = 0; i < kSlots; ++i)
        if (_slotUsed[i] && _fingers[i] == finger) return static_cast<int>(i);
    // Only a touch down may claim a slot; a move or release of an unknown finger gets -1 and is
    // ignored.
    if (!began) return -1;
    for (std::size_t i = 0; i < kSlots; ++i)
        if (!_slotUsed[i]) {
            _slotUsed[i] = true;
            _fingers[i] = finger;
            return static_cast<int>(i);
        }
    return -1;  // more fingers than slots: the extra ones are ignored
}

void Window::ReleaseSlot(std::int64_t finger) {
    for (std::size_t i = 0; i < kSlots; ++i)
        if (_slotUsed[i] && _fingers[i] == finger) _slotUsed[i] = false;
}

void Window::PumpEvents() {
    // Comes before the polling so that the events injected below count towards the new frame.
    Input::BeginFrame();
    if (!_window) return;
    SDL_Event e;
    while (SDL_PollEvent(&e)) HandleEvent(e);
}

void Window::HandleEvent(const SDL_Event& e) {
    int ww = 0, wh = 0;
    if (_window) SDL_GetWindowSize(_window, &ww, &wh);
    // Read afresh for each event, so a size change is reported with the new size and later
    // positions scale by it.
    const int dw = DrawableWidth(), dh = DrawableHeight();
    // Window coordinates (top-left origin, points) to interface pixels (bottom-left origin).
    const float sx = ww > 0 ? static_cast<float>(dw) / ww : 1.0f;
    const float sy = wh > 0 ? static_cast<float>(dh) / wh : 1.0f;
    // In an 800x600 window with a 1600x1200 drawable, the point (100, 50) becomes (200, 1100).
    auto toScreen = [&](float x, float y) { return glm::vec2(x * sx, static_cast<float>(dh) - y * sy); };
    switch (e.type) {
        case SDL_QUIT:
        case SDL_APP_TERMINATING:
            if (onQuit) onQuit();
            break;
        case SDL_APP_WILLENTERBACKGROUND:
            Lifecycle().Notify(AppEvent::Pause);
            break;
        case SDL_APP_DIDENTERFOREGROUND:
            Lifecycle().Notify(AppEvent::Resume);
            break;
        case SDL_WINDOWEVENT:
            switch (e.window.event) {
                case SDL_WINDOWEVENT_SIZE_CHANGED:
                    Screen::SetSize(dw, dh);
                    break;
                case SDL_WINDOWEVENT_MINIMIZED:
                    Lifecycle().Notify(AppEvent::Pause);
                    break;
                case SDL_WINDOWEVENT_RESTORED:
                    Lifecycle().Notify(AppEvent::Resume);
                    break;
                case SDL_WINDOWEVENT_FOCUS_LOST:
                    Lifecycle().Notify(AppEvent::FocusLost);
                    // Keys and fingers held when focus went would otherwise stay down for good.
                    Input::Reset();
                    // A finger still held has lost its slot, so its further moves and its release
                    // are ignored until it touches down again.
                    _slotUsed.fill(false);
                    break;
                case SDL_WINDOWEVENT_FOCUS_GAINED:
                    Lifecycle().Notify(AppEvent::FocusGained);
                    break;
                case SDL_WINDOWEVENT_CLOSE:
                    if (onQuit) onQuit();
                    break;
                default:
                    break;
            }
            break;
        case SDL_KEYDOWN:
        case SDL_KEYUP: {
            Key k = MapKey(e.key.keysym.sym);
            if (k != Key::Unknown) Input::InjectKey(k, e.type == SDL_KEYDOWN, e.key.repeat != 0);
            break;
        }
        case SDL_TEXTINPUT:
            Input::InjectText(e.text.text);
            break;
        case SDL_MOUSEMOTION:
            if (e.motion.which == SDL_TOUCH_MOUSEID) break;  // touches arrive as touches already
            Input::InjectMouseMove(toScreen(static_cast<float>(e.motion.x), static_cast<float>(e.motion.y)));
            break;
        case SDL_MOUSEBUTTONDOWN:
        case SDL_MOUSEBUTTONUP:
            if (e.button.which == SDL_TOUCH_MOUSEID) break;
            // The pointer is moved first, so the button change happens at the click's own position
            // even if no motion event preceded it.
            Input::InjectMouseMove(toScreen(static_cast<float>(e.button.x), static_cast<float>(e.button.y)));
            Input::InjectMouseButton(MouseButton(e.button.button), e.type == SDL_MOUSEBUTTONDOWN);
            break;
        case SDL_FINGERDOWN:
        case SDL_FINGERMOTION:
        case SDL_FINGERUP: {
            const bool began = e.type == SDL_FINGERDOWN;
            const int slot = FingerSlot(static_cast<std::int64_t>(e.tfinger.fingerId), began);
            if (slot < 0) break;
            // SDL gives finger positions as fractions of the window from the top left, so toScreen
            // does not apply: (0.25, 0.25) on 1600x1200 becomes (400, 900).
            glm::vec2 p(e.tfinger.x * static_cast<float>(dw), (1.0f - e.tfinger.y) * static_cast<float>(dh));
            TouchPhase phase = began                    ? TouchPhase::Began
                               : e.type == SDL_FINGERUP ? TouchPhase::Ended
                                                        : TouchPhase::Moved;
            Input::InjectTouch(slot, phase, p);
            // Freed only after the Ended phase was sent, which still needs the slot's index.
            if (e.type == SDL_FINGERUP) ReleaseSlot(static_cast<std::int64_t>(e.tfinger.fingerId));
            break;
        }
        default:
            break;
    }
}

void Window::Swap() {
    if (_window) SDL_GL_SwapWindow(_window);
}

// Any positive count means an interval of 1. The interval belongs to the current context, so Open
// must have succeeded; false means it was refused.
bool Window::SetVSync(int count) {
    return SDL_GL_SetSwapInterval(count > 0 ? 1 : 0) == 0;
}

}  // namespace Engine
