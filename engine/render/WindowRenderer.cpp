/*
 * Opens the window and the renderers that need its GL context, then turns the scene into pixels.
 * Open has to succeed first: _ui is created last and dropped on failure, so the other methods test
 * it to know that drawing is possible. Render calls DrawFrame and swaps the buffers, while
 * SaveScreenshot calls DrawFrame without a swap and reads the pixels back. The draw list and
 * statistics are members refilled by each DrawFrame.
 */
#include "engine/render/WindowRenderer.h"

#include <epoxy/gl.h>
#include <stb/stb_image_write.h>

#include <chrono>
#include <cstdio>

#include "engine/core/Log.h"
#include "engine/core/Scene.h"
#include "engine/core/Time.h"
#include "engine/render/ClipPlayback.h"

namespace Engine {

// _ui is set only after a successful Open, so a renderer that never opened leaves the video
// factory alone.
WindowRenderer::~WindowRenderer() {
    if (_ui) VideoPlayback::SetFactory(nullptr);
    // GL objects go before the context the window owns.
    _ui.reset();
    _world.reset();
}

bool WindowRenderer::Open(Scene& scene, const std::string& title, int width, int height, bool hidden,
                          std::string& error) {
    _scene = &scene;
    if (!_assets.Init(error)) return false;
    // The window comes before both renderers because their Init needs a current GL context.
    if (!_window.Open(title, width, height, hidden, error)) return false;
    _world = std::make_unique<SceneRenderer>();
    if (!_world->Init(error)) {
        _world.reset();
        return false;
    }
    _ui = std::make_unique<GlUiRenderer>();
    if (!_ui->Init(error)) {
        _ui.reset();
        _world.reset();
        return false;
    }
    // With a window, videos are in-engine clips drawn by this renderer.
    VideoPlayback::SetFactory([] { return std::make_unique<ClipPlayback>(); });
    return true;
}

void WindowRenderer::DrawFrame() {
    if (!_ui || !_scene) return;
    _stats.Reset();
    const int w = _window.DrawableWidth(), h = _window.DrawableHeight();
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    glViewport(0, 0, w, h);
    // glClear obeys the depth mask, so with depth writes left off the depth buffer would keep the
    // previous frame.
    glDepthMask(GL_TRUE);
    glClearColor(clearColor.r, clearColor.g, clearColor.b, clearColor.a);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    _world->Draw(*_scene, w, h, _stats);
    BuildUiDrawList(*_scene, _assets, _list);
    // The callback draws a video's own scene into its rectangle, rounded outwards to whole pixels:
    // 10.4 to 20.2 gives origin 10 and size 11.
    _ui->Draw(_list, _assets, _world->Resources(), w, h, _stats, [&](const UiBatch& video) {
        glm::ivec2 origin(glm::floor(video.clip.min));
        glm::ivec2 size(glm::ceil(video.clip.max) - glm::floor(video.clip.min));
        if (size.x <= 0 || size.y <= 0 || !video.video->ClipScene()) return;
        // Depth left by the main world would otherwise hide parts of the clip.
        glClear(GL_DEPTH_BUFFER_BIT);
        _world->Draw(*video.video->ClipScene(), size.x, size.y, _stats, origin);
    });
}

void WindowRenderer::Render() {
    if (!_ui || !_scene) return;
    auto start = std::chrono::steady_clock::now();
    DrawFrame();
    _window.Swap();
    if (statsInterval <= 0) return;
    // The span includes Swap, so it can contain time spent waiting for the display.
    _renderSeconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    _frameSeconds += Time::RealDeltaTime();
    ++_statsFrames;
    if (Time::RealTime() - _statsClock < statsInterval) return;
    char line[256];
    // The means divide by the frames since the last line: 120 frames in 2 seconds print 16.67 ms
    // per frame.
    std::snprintf(line, sizeof line, "Frame: %s; %.2f ms per frame, %.2f ms of it drawing (%d frames)",
                  _stats.Describe().c_str(), 1000.0 * _frameSeconds / _statsFrames,
                  1000.0 * _renderSeconds / _statsFrames, _statsFrames);
    Log::Info(line);
    _statsClock = Time::RealTime();
    _renderSeconds = _frameSeconds = 0;
    _statsFrames = 0;
}

std::vector<std::uint8_t> WindowRenderer::ReadPixels() const {
    if (!_ui) return {};
    return _ui->ReadPixels(_window.DrawableWidth(), _window.DrawableHeight());
}

bool WindowRenderer::SaveScreenshot(const std::string& path, std::string& error) {
    if (!_ui) {
        error = "nothing has been drawn";
        return false;
    }
    // Draw once more without swapping, so the back buffer holds the frame for reading.
    DrawFrame();
    const int w = _window.DrawableWidth(), h = _window.DrawableHeight();
    auto pixels = ReadPixels();
    // The frame is opaque; a cleared alpha channel must not make the picture see-through.
    for (std::size_t i = 3; i < pixels.size(); i += 4) pixels[i] = 255;
    // GL delivers the bottom row first and PNG stores the top row first. The flip is a global stb
    // setting, so it is put back after writing.
    stbi_flip_vertically_on_write(1);
    bool ok = stbi_write_png(path.c_str(), w, h, 4, pixels.data(), w * 4) != 0;
    stbi_flip_vertically_on_write(0);
    if (!ok) {
        error = "cannot write " + path;
        return false;
    }
    return true;
}

}  // namespace Engine
