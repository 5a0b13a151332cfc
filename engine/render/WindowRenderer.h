// WindowRenderer: the windowed backend of the frame. Owns the window, the font and the GL
// renderer; in the Render phase it draws the interface of its scene and shows the frame.
//
//   auto& r = scene.System<Engine::WindowRenderer>();
//   if (!r.Open(scene, "Wispmarsh", 540, 960, false, error)) ... run headless instead
//   app.OnPlatformEvents([&] { r.GetWindow().PumpEvents(); });
#pragma once

#include <memory>
#include <string>

#include "engine/core/FrameSystem.h"
#include "engine/render/Font.h"
#include "engine/render/GlUiRenderer.h"
#include "engine/render/UiDrawList.h"
#include "engine/render/Window.h"

namespace Engine {

class Scene;

class WindowRenderer : public FrameSystem {
public:
    bool Open(Scene& scene, const std::string& title, int width, int height, bool hidden, std::string& error);
    void Render() override;
    // Writes the last drawn frame as a PNG; false with the reason in error.
    bool SaveScreenshot(const std::string& path, std::string& error);

    Window& GetWindow() { return _window; }
    const UiDrawList& LastDrawList() const { return _list; }
    glm::vec4 clearColor{0.18f, 0.32f, 0.16f, 1.0f};  // lawn green behind the interface

private:
    Scene* _scene = nullptr;
    Window _window;
    Font _font;
    std::unique_ptr<GlUiRenderer> _renderer;
    UiDrawList _list;
};

}  // namespace Engine
