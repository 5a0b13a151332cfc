// WindowRenderer: the windowed backend of the frame. Owns the window, the interface's fonts and
// sprites, and the GL renderers; in the Render phase it draws the 3D world of every shown camera,
// the interface over it, and a playing video over everything, then shows the frame.
//
//   auto& r = scene.System<Engine::WindowRenderer>();
//   if (!r.Open(scene, "Wispmarsh", 540, 960, false, error)) ... run headless instead
//   app.OnPlatformEvents([&] { r.GetWindow().PumpEvents(); });
//   r.LastStats().drawCalls   // what the last frame cost
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "engine/core/FrameSystem.h"
#include "engine/render/GlUiRenderer.h"
#include "engine/render/RenderStats.h"
#include "engine/render/SceneRenderer.h"
#include "engine/render/UiAssets.h"
#include "engine/render/UiDrawList.h"
#include "engine/render/Window.h"

namespace Engine {

class Scene;

class WindowRenderer : public FrameSystem {
public:
    ~WindowRenderer() override;

    bool Open(Scene& scene, const std::string& title, int width, int height, bool hidden, std::string& error);
    void Render() override;
    // Draws the current scene into the back buffer without showing it (screenshots, tests).
    void DrawFrame();
    // Writes the last drawn frame as a PNG; false with the reason in error.
    bool SaveScreenshot(const std::string& path, std::string& error);
    // RGBA rows, bottom row first, of what DrawFrame drew.
    std::vector<std::uint8_t> ReadPixels() const;

    Window& GetWindow() { return _window; }
    const UiDrawList& LastDrawList() const { return _list; }
    const RenderStats& LastStats() const { return _stats; }
    UiAssets& Assets() { return _assets; }
    SceneRenderer* World() { return _world.get(); }
    bool IsOpen() const { return _ui != nullptr; }

    // Behind everything when no camera draws the world.
    glm::vec4 clearColor{0.18f, 0.32f, 0.16f, 1.0f};
    // Above 0: every that many seconds of real time the log gets the last frame's draw calls and
    // triangles and the mean frame and render times since the previous line.
    float statsInterval = 0.0f;

private:
    Scene* _scene = nullptr;
    Window _window;
    UiAssets _assets;
    std::unique_ptr<SceneRenderer> _world;
    std::unique_ptr<GlUiRenderer> _ui;
    UiDrawList _list;
    RenderStats _stats;
    double _statsClock = 0, _renderSeconds = 0, _frameSeconds = 0;
    int _statsFrames = 0;
};

}  // namespace Engine
