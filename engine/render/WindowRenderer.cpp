#include "engine/render/WindowRenderer.h"

#include <stb/stb_image_write.h>

#include "engine/core/Scene.h"

namespace Engine {

bool WindowRenderer::Open(Scene& scene, const std::string& title, int width, int height, bool hidden,
                          std::string& error) {
    _scene = &scene;
    if (!_font.Load(Font::DefaultFontPath(), error)) return false;
    if (!_window.Open(title, width, height, hidden, error)) return false;
    _renderer = std::make_unique<GlUiRenderer>();
    if (!_renderer->Init(_font, error)) {
        _renderer.reset();
        return false;
    }
    return true;
}

void WindowRenderer::Render() {
    if (!_renderer || !_scene) return;
    BuildUiDrawList(*_scene, _font, _list);
    _renderer->Draw(_list, _window.DrawableWidth(), _window.DrawableHeight(), clearColor);
    _window.Swap();
}

bool WindowRenderer::SaveScreenshot(const std::string& path, std::string& error) {
    if (!_renderer) {
        error = "nothing has been drawn";
        return false;
    }
    // Draw once more without swapping, so the back buffer holds the frame for reading.
    BuildUiDrawList(*_scene, _font, _list);
    const int w = _window.DrawableWidth(), h = _window.DrawableHeight();
    _renderer->Draw(_list, w, h, clearColor);
    auto pixels = _renderer->ReadPixels(w, h);
    stbi_flip_vertically_on_write(1);
    if (!stbi_write_png(path.c_str(), w, h, 4, pixels.data(), w * 4)) {
        error = "cannot write " + path;
        return false;
    }
    return true;
}

}  // namespace Engine
