// GlUiRenderer: draws a UiDrawList with OpenGL 3.3 core (shaders kept GLES 3.0-compatible), one
// draw call per batch: the font atlas and the sprite atlas are bound together, so text, sprites
// and plain rectangles share a call; a Mask's clip becomes a scissor rectangle.
// Needs a current GL context for its whole life.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "engine/render/RenderStats.h"
#include "engine/render/UiDrawList.h"

namespace Engine {

class Font;
class UiAssets;
class GpuResources;

class GlUiRenderer {
public:
    GlUiRenderer() = default;
    ~GlUiRenderer();
    GlUiRenderer(const GlUiRenderer&) = delete;
    GlUiRenderer& operator=(const GlUiRenderer&) = delete;

    // Compiles the shaders; false with the reason in error.
    bool Init(std::string& error);
    // Draws over what the framebuffer holds (it does not clear). Video batches are handed to
    // drawVideo, after which the interface's own state is set up again.
    void Draw(const UiDrawList& list, UiAssets& assets, GpuResources& textures, int width, int height,
              RenderStats& stats, const std::function<void(const UiBatch&)>& drawVideo = {});
    // RGBA rows, bottom row first, of the current framebuffer.
    std::vector<std::uint8_t> ReadPixels(int width, int height) const;

private:
    void Begin(int width, int height);
    unsigned FontTexture(const Font& font);
    void UploadAtlas(UiAssets& assets);

    unsigned _program = 0, _vao = 0, _vbo = 0, _atlasTexture = 0;
    int _screenLocation = -1;
    std::size_t _capacity = 0;
    std::map<const Font*, unsigned> _fontTextures;
};

}  // namespace Engine
