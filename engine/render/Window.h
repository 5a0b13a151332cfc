// Window: the desktop window (SDL2) with an OpenGL 3.3 core context, and the translation of its
// events into the engine's input, screen size and quit request.
//
// Without a display SDL's "offscreen" driver still gives a GL context (Mesa's llvmpipe), which is
// how tests render and read back pixels.
#pragma once

#include <functional>
#include <string>

struct SDL_Window;

namespace Engine {

class Window {
public:
    Window() = default;
    ~Window();
    Window(const Window&) = delete;
    Window& operator=(const Window&) = delete;

    // True if a display is reachable (X11 or Wayland), i.e. a visible window can be opened.
    static bool DisplayAvailable();

    // Opens the window and makes its GL context current; false with the reason in error.
    bool Open(const std::string& title, int width, int height, bool hidden, std::string& error);
    // Feeds this frame's events to Input and Screen; calls onQuit when the window is closed.
    void PumpEvents();
    void Swap();
    // 1 waits for every display refresh, 0 does not; false if the driver refused.
    bool SetVSync(int count);
    int DrawableWidth() const;
    int DrawableHeight() const;
    bool IsOpen() const { return _window != nullptr; }

    std::function<void()> onQuit;

private:
    SDL_Window* _window = nullptr;
    void* _context = nullptr;
    bool _sdlStarted = false;
};

}  // namespace Engine
