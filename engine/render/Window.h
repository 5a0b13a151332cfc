// Window: the desktop window (SDL2) with an OpenGL 3.3 core context, and the translation of its
// events into the engine's input, screen size, quit request and application lifecycle:
//
//   mouse              Input's mouse (button 0 is the primary; gestures treat it as finger slot 0)
//   fingers            Input touches with small slot ids: the first finger down is 0, the next 1 ...
//   Escape, Android back   Key::Escape (Input::BackPressed)
//   window closed      onQuit
//   minimised / restored, app to background / foreground   AppEvent::Pause / Resume
//   focus lost / gained                                    AppEvent::FocusLost / FocusGained
//
// Without a display SDL's "offscreen" driver still gives a GL context (Mesa's llvmpipe), which is
// how tests render and read back pixels.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <string>

struct SDL_Window;
union SDL_Event;

namespace Engine {

class AppLifecycle;

class Window {
public:
    Window() = default;
    ~Window();
    Window(const Window&) = delete;
    Window& operator=(const Window&) = delete;

    // True if a display is reachable (X11 or Wayland), i.e. a visible window can be opened.
    static bool DisplayAvailable();

    // Which GL the context speaks: desktop 3.3 core (default) or OpenGL ES 3.0 (phones; the
    // shaders are written for both). Set before Open.
    enum class ContextApi { Core33, Es30 };
    void SetContextApi(ContextApi api) { _api = api; }

    // Opens the window and makes its GL context current; false with the reason in error.
    bool Open(const std::string& title, int width, int height, bool hidden, std::string& error);
    // Feeds this frame's events to Input and Screen; calls onQuit when the window is closed.
    void PumpEvents();
    // Translates one event (PumpEvents calls it for each; tests push their own).
    void HandleEvent(const SDL_Event& e);
    void Swap();
    // 1 waits for every display refresh, 0 does not; false if the driver refused.
    bool SetVSync(int count);
    int DrawableWidth() const;
    int DrawableHeight() const;
    bool IsOpen() const { return _window != nullptr; }

    std::function<void()> onQuit;
    // Where pause, resume and focus notices go; the platform's by default.
    void SetLifecycle(AppLifecycle* lifecycle) { _lifecycle = lifecycle; }

private:
    int FingerSlot(std::int64_t finger, bool began);
    void ReleaseSlot(std::int64_t finger);
    AppLifecycle& Lifecycle();

    SDL_Window* _window = nullptr;
    AppLifecycle* _lifecycle = nullptr;
    ContextApi _api = ContextApi::Core33;
    // SDL's finger ids are large and arbitrary; games expect slots counted from 0.
    static constexpr std::size_t kSlots = 16;
    std::array<std::int64_t, kSlots> _fingers{};
    std::array<bool, kSlots> _slotUsed{};
    void* _context = nullptr;
    bool _sdlStarted = false;
};

}  // namespace Engine
