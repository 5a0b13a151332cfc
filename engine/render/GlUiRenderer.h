// GlUiRenderer: draws a UiDrawList with OpenGL 3.3 core (shaders kept GLES 3.0-compatible) in one
// draw call: a single atlas texture holds the glyphs and a white patch for plain rectangles.
// Needs a current GL context for its whole life.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "engine/render/Font.h"
#include "engine/render/UiDrawList.h"

namespace Engine {

class GlUiRenderer {
public:
    GlUiRenderer() = default;
    ~GlUiRenderer();
    GlUiRenderer(const GlUiRenderer&) = delete;
    GlUiRenderer& operator=(const GlUiRenderer&) = delete;

    // Compiles the shaders and uploads the font atlas; false with the reason in error.
    bool Init(const Font& font, std::string& error);
    void Draw(const UiDrawList& list, int width, int height, glm::vec4 clearColor);
    // RGBA rows, bottom row first, of the current framebuffer.
    std::vector<std::uint8_t> ReadPixels(int width, int height) const;

private:
    unsigned _program = 0, _vao = 0, _vbo = 0, _texture = 0;
    int _screenLocation = -1;
    std::size_t _capacity = 0;
};

}  // namespace Engine
